// The outline a see-through window takes where nothing composites.
#include <gtest/gtest.h>

#include "platform/window/opaque_look.h"

namespace {

// Checks which pixels a rounded rectangle region covers, first point by point on a 720 by 424
// region with radius 12, then at the two extremes of the radius.
struct Point {
  int x, y;
  bool inside;
};

class RoundedRegion : public ::testing::TestWithParam<Point> {};

TEST_P(RoundedRegion, CutsOnlyTheCorners) {
  cairo_region_t* region = platform::rounded_region(720, 424, 12);
  const Point p = GetParam();
  EXPECT_EQ(static_cast<bool>(cairo_region_contains_point(region, p.x, p.y)), p.inside) << p.x << "," << p.y;
  // The caller owns the region it was handed, so each test releases its own.
  cairo_region_destroy(region);
}

// Valid pixels end at 719 and 423. Near a corner the arc decides: from its centre at 12,12 the
// pixel 2,2 lies about 13.4 away and is cut, while 4,4 lies about 10.6 away and stays.
INSTANTIATE_TEST_SUITE_P(Palette, RoundedRegion,
                         ::testing::Values(Point{0, 0, false}, Point{719, 0, false}, Point{0, 423, false},
                                           Point{719, 423, false}, Point{2, 2, false}, Point{717, 421, false},
                                           Point{12, 0, true}, Point{0, 12, true}, Point{707, 0, true},
                                           Point{719, 411, true}, Point{4, 4, true}, Point{360, 212, true},
                                           Point{0, 200, true}, Point{719, 200, true}, Point{720, 200, false},
                                           Point{360, 424, false}));

// A 20 by 10 region leaves room for a radius of 5 at most.
TEST(RoundedRegionLimits, ARadiusBeyondHalfTheSideIsHalfTheSide) {
  cairo_region_t* region = platform::rounded_region(20, 10, 50);
  EXPECT_TRUE(cairo_region_contains_point(region, 10, 5));
  EXPECT_FALSE(cairo_region_contains_point(region, 0, 0));
  cairo_region_destroy(region);
  cairo_region_t* square = platform::rounded_region(20, 10, 0);
  EXPECT_TRUE(cairo_region_contains_point(square, 0, 0));
  EXPECT_TRUE(cairo_region_contains_point(square, 19, 9));
  cairo_region_destroy(square);
}

}  // namespace
