// How the tiler's console lines write numbers, points and sizes: each
// number in the shortest decimal form that reads back to the same 64-bit
// value, a whole number with ".0" (25.0, 0.5, -12.0); very large and very
// small magnitudes in exponent form (1e+16, 1e-05).
#pragma once

#include <string>

#include "platform/windowing/geometry.h"

namespace vormix::tiler {

std::string numberText(double value);
// "(x, y)" and "(width, height)".
std::string pointText(const platform::CGPoint& point);
std::string sizeText(const platform::CGSize& size);

}  // namespace vormix::tiler
