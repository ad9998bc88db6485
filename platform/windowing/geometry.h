// Points, sizes and rectangles in points, 64-bit floating point, as the
// window geometry calls of this layer take and give them.
#pragma once

namespace platform {

struct CGPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
  CGPoint origin;
  CGSize size;
  friend bool operator==(const CGRect&, const CGRect&) = default;
};

// True when the two rectangles share an area. A rectangle with no width or
// no height intersects nothing, and rectangles that only touch along an
// edge or at a corner do not intersect. Negative sizes are read as the
// rectangle reaching the other way from its origin.
bool CGRectIntersectsRect(const CGRect& a, const CGRect& b);

}  // namespace platform
