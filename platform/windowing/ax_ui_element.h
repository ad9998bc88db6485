// An accessibility element: an application or one of its windows. The
// element is opaque; each backend derives its own kind and recognises only
// elements that it made.
#pragma once

#include <memory>

namespace platform {

class AXUIElement {
 public:
  virtual ~AXUIElement() = default;
};

using AXUIElementRef = std::shared_ptr<const AXUIElement>;

}  // namespace platform
