// The accessibility interface: reading and writing attributes of other
// applications' windows. Every call is synchronous on the calling thread
// and safe to make from any thread.
//
// Coordinates: "AXPosition" is a window's top-left corner and "AXSize" its
// outer width and height, in points, measured from the top-left corner of
// the first screen of the screen list, y growing downward.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/windowing/ax_attribute_value.h"
#include "platform/windowing/ax_error.h"

namespace platform {

class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // The element of the application with this process id. Never null; an
  // element of a process that does not exist fails every later call.
  virtual AXUIElementRef AXUIElementCreateApplication(int32_t pid) = 0;

  // kAXErrorSuccess with the attribute's value in `value`, or a failure.
  virtual AXError AXUIElementCopyAttributeValue(const AXUIElementRef& element,
                                                std::string_view attribute,
                                                AXAttributeValue& value) = 0;

  // kAXErrorSuccess when the element took the value. A window may still
  // adjust what it took (a size below its minimum, for instance).
  virtual AXError AXUIElementSetAttributeValue(const AXUIElementRef& element,
                                               std::string_view attribute,
                                               const AXAttributeValue& value) = 0;
};

}  // namespace platform
