/*
 * Builds and unpacks shared, immutable accessibility values, checking the kind the caller names
 * against the structure type both ways. A mismatch gives a null reference on creation and false on
 * reading.
 */
#include "platform/windowing/ax_value.h"

namespace platform {

namespace {

template <typename Structure>
bool copy_out(const AXValueRef& value, AXValueType asked, AXValueType kind_of_out, Structure& out) {
  // The null test must come before value->type(). Once both kinds agree with the stored one, the
  // std::get below cannot throw.
  if (!value || asked != kind_of_out || value->type() != asked) return false;
  out = std::get<Structure>(value->content());
  return true;
}

}  // namespace

AXValueRef AXValueCreate(AXValueType type, const CGPoint& point) {
  if (type != kAXValueTypeCGPoint) return nullptr;
  return std::make_shared<const AXValue>(point);
}

AXValueRef AXValueCreate(AXValueType type, const CGSize& size) {
  if (type != kAXValueTypeCGSize) return nullptr;
  return std::make_shared<const AXValue>(size);
}

AXValueType AXValueGetType(const AXValueRef& value) {
  return value ? value->type() : kAXValueTypeIllegal;
}

bool AXValueGetValue(const AXValueRef& value, AXValueType type, CGPoint& out) {
  return copy_out(value, type, kAXValueTypeCGPoint, out);
}

bool AXValueGetValue(const AXValueRef& value, AXValueType type, CGSize& out) {
  return copy_out(value, type, kAXValueTypeCGSize, out);
}

}  // namespace platform
