// Accessibility values: a point or a size wrapped so that it can be passed
// as an attribute value of a window element.
#pragma once

#include <memory>
#include <variant>

#include "platform/windowing/cg_geometry.h"

namespace platform {

enum AXValueType : int {
  kAXValueTypeIllegal = 0,
  kAXValueTypeCGPoint = 1,
  kAXValueTypeCGSize = 2,
};

class AXValue {
 public:
  explicit AXValue(CGPoint point) : content_(point) {}
  explicit AXValue(CGSize size) : content_(size) {}

  AXValueType type() const {
    return std::holds_alternative<CGPoint>(content_) ? kAXValueTypeCGPoint : kAXValueTypeCGSize;
  }
  const std::variant<CGPoint, CGSize>& content() const { return content_; }

 private:
  std::variant<CGPoint, CGSize> content_;
};

using AXValueRef = std::shared_ptr<const AXValue>;

// A value holding a copy of the structure, or nothing when `type` does not
// name the kind of structure given.
AXValueRef AXValueCreate(AXValueType type, const CGPoint& point);
AXValueRef AXValueCreate(AXValueType type, const CGSize& size);

// The kind of a value; kAXValueTypeIllegal for no value.
AXValueType AXValueGetType(const AXValueRef& value);

// Copies the structure out when the value is of the kind asked for and that
// kind matches `out`; otherwise leaves `out` as it was and returns false.
bool AXValueGetValue(const AXValueRef& value, AXValueType type, CGPoint& out);
bool AXValueGetValue(const AXValueRef& value, AXValueType type, CGSize& out);

}  // namespace platform
