/*
 * Tests two rectangles for a shared area by reducing each to one span per axis and requiring
 * overlap on both axes.
 */
#include "platform/windowing/geometry.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

struct Span {
  double low;
  double high;
};

// The rectangle's extent along one axis, with a negative length flipped.
Span span_of(double origin, double length) {
  return length < 0 ? Span{origin + length, origin} : Span{origin, origin + length};
}

bool is_empty(const CGRect& r) {
  // NaN is caught here because std::max and std::min would give results that depend on argument
  // order.
  return r.size.width == 0 || r.size.height == 0 || std::isnan(r.size.width) ||
         std::isnan(r.size.height) || std::isnan(r.origin.x) || std::isnan(r.origin.y);
}

bool spans_overlap(Span a, Span b) {
  // Strict, so spans 0 to 10 and 10 to 20 compare 10 < 10 and do not overlap.
  return std::max(a.low, b.low) < std::min(a.high, b.high);
}

}  // namespace

bool CGRectIntersectsRect(const CGRect& a, const CGRect& b) {
  if (is_empty(a) || is_empty(b)) return false;
  return spans_overlap(span_of(a.origin.x, a.size.width), span_of(b.origin.x, b.size.width)) &&
         spans_overlap(span_of(a.origin.y, a.size.height), span_of(b.origin.y, b.size.height));
}

}  // namespace platform
