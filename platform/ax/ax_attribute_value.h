// What an attribute of an accessibility element holds: nothing, another
// element, a text, an accessibility value or a boxed point.
#pragma once

#include <string>
#include <variant>

#include "platform/ax/ax_ui_element.h"
#include "platform/ax/ax_value.h"
#include "platform/ax/ns_value.h"

namespace platform {

using AXAttributeValue = std::variant<std::monostate, AXUIElementRef, std::string, AXValueRef, NSValueRef>;

// Attribute names understood by the backends of this layer.
inline constexpr const char* kAXFocusedWindowAttribute = "AXFocusedWindow";
inline constexpr const char* kAXTitleAttribute = "AXTitle";
inline constexpr const char* kAXPositionAttribute = "AXPosition";
inline constexpr const char* kAXSizeAttribute = "AXSize";

}  // namespace platform
