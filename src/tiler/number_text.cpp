/*
 * Formats numbers, and the points and sizes made of them, choosing fixed or exponent notation by
 * magnitude.
 */
#include "src/tiler/number_text.h"

#include <charconv>
#include <cmath>

namespace vormix::tiler {

namespace {

// Zero is excluded because it would pass the small-magnitude test and print as 0e+00.
bool wants_exponent(double magnitude) { return magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16); }

}  // namespace

std::string numberText(double value) {
  // Without this return a NaN would take the fixed form and come out as nan.0.
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[64];
  const bool exponent = wants_exponent(std::fabs(value));
  const auto result = std::to_chars(text, text + sizeof text, value,
                                    exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::string out(text, result.ptr);
  // Fixed output for 25 is "25", without a point, and becomes 25.0; 0.5 stays as it is.
  if (!exponent && out.find('.') == std::string::npos) out += ".0";
  return out;
}

std::string pointText(const platform::CGPoint& point) {
  return "(" + numberText(point.x) + ", " + numberText(point.y) + ")";
}

std::string sizeText(const platform::CGSize& size) {
  return "(" + numberText(size.width) + ", " + numberText(size.height) + ")";
}

}  // namespace vormix::tiler
