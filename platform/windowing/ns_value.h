// A plain boxed point, as the workspace layer hands points around. It is
// not an accessibility value; backends that receive one for a position
// attribute read the point out of it.
#pragma once

#include <memory>

#include "platform/windowing/cg_geometry.h"

namespace platform {

class NSValue {
 public:
  static std::shared_ptr<const NSValue> valueWithPoint(CGPoint point) {
    return std::make_shared<const NSValue>(point);
  }
  explicit NSValue(CGPoint point) : point_(point) {}
  CGPoint pointValue() const { return point_; }

 private:
  CGPoint point_;
};

using NSValueRef = std::shared_ptr<const NSValue>;

}  // namespace platform
