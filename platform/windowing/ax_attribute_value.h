// What an attribute of an accessibility element holds: nothing, another
// element, a text, an accessibility value or a boxed point.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "platform/windowing/ax_ui_element.h"
#include "platform/windowing/ax_value.h"
#include "platform/windowing/ns_value.h"

namespace platform {

using AXAttributeValue = std::variant<std::monostate, AXUIElementRef, std::string, AXValueRef, NSValueRef>;

// Attribute names understood by the backends of this layer.
inline constexpr const char* kAXFocusedWindowAttribute = "AXFocusedWindow";
inline constexpr const char* kAXTitleAttribute = "AXTitle";
inline constexpr const char* kAXPositionAttribute = "AXPosition";
inline constexpr const char* kAXSizeAttribute = "AXSize";

// The point a value carries, boxed or as an accessibility value.
inline std::optional<CGPoint> point_in(const AXAttributeValue& value) {
  if (auto boxed = std::get_if<NSValueRef>(&value); boxed && *boxed) return (*boxed)->pointValue();
  CGPoint point;
  if (auto ax = std::get_if<AXValueRef>(&value); ax && AXValueGetValue(*ax, kAXValueTypeCGPoint, point)) return point;
  return std::nullopt;
}

// The size a value carries as an accessibility value.
inline std::optional<CGSize> size_in(const AXAttributeValue& value) {
  CGSize size;
  if (auto ax = std::get_if<AXValueRef>(&value); ax && AXValueGetValue(*ax, kAXValueTypeCGSize, size)) return size;
  return std::nullopt;
}

}  // namespace platform
