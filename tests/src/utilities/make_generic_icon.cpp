// Draws the generic application icon that the program ships on Linux and
// writes it as an icns file (a 128 x 128 ic07 element first, then a
// 512 x 512 ic09 element, both PNG).
//
//   make_generic_icon <output.icns>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>

#include "src/utilities/icns.h"
#include "platform/desktop/image/png.h"

namespace {

using Image = platform::RgbaImage;

// Channels run from 0 to 1 and are not premultiplied by a, so code that combines colours has to
// weight them by alpha itself.
struct Colour {
  double r, g, b, a;
};

Colour mix(Colour x, Colour y, double t) {
  return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

// Signed distance to a rounded rectangle centred at (cx, cy).
double rounded_rect(double x, double y, double cx, double cy, double hw, double hh, double radius) {
  // For the plate, the point (0.08, 0.5) gives qx = 0.09 and qy = -0.33, so the result is 0.09 -
  // 0.09 = 0, exactly on the edge. Inside is negative, outside positive.
  const double qx = std::fabs(x - cx) - hw + radius;
  const double qy = std::fabs(y - cy) - hh + radius;
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// Lays src on top of dst. The sum is divided by the joint alpha to stay unpremultiplied, hence the
// early return when that alpha is zero.
Colour over(Colour dst, Colour src) {
  const double a = src.a + dst.a * (1 - src.a);
  if (a <= 0) return {0, 0, 0, 0};
  auto channel = [&](double s, double d) { return (s * src.a + d * dst.a * (1 - src.a)) / a; };
  return {channel(src.r, dst.r), channel(src.g, dst.g), channel(src.b, dst.b), a};
}

// One sample in a unit square: a grey plate with a window drawn on it.
Colour sample(double x, double y) {
  Colour c{0, 0, 0, 0};
  const double plate = rounded_rect(x, y, 0.5, 0.5, 0.42, 0.42, 0.09);
  if (plate <= 0) {
    c = over(c, mix({0.86, 0.88, 0.91, 1}, {0.62, 0.66, 0.72, 1}, y));
    // Only the outermost 0.012 of the plate passes this test, so the darker colour forms a rim
    // over the gradient.
    if (plate > -0.012) c = over(c, {0.45, 0.48, 0.54, 1});
  }
  const double window = rounded_rect(x, y, 0.5, 0.52, 0.26, 0.22, 0.03);
  if (window <= 0) {
    c = over(c, {0.98, 0.98, 0.99, 1});
    // The window spans y from 0.30 to 0.74, so this band fills its top 0.08. The frame is drawn
    // afterwards, or the band would cover its upper part.
    if (y < 0.38) c = over(c, {0.33, 0.47, 0.71, 1});
    if (window > -0.01) c = over(c, {0.30, 0.34, 0.40, 1});
  }
  return c;
}

Image draw(std::uint32_t side) {
  constexpr int kSub = 4;  // supersampling for smooth edges
  Image image;
  image.width = image.height = side;
  image.pixels.resize(std::size_t{side} * side * 4);
  for (std::uint32_t py = 0; py < side; ++py) {
    for (std::uint32_t px = 0; px < side; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          const Colour s = sample((px + (sx + 0.5) / kSub) / side, (py + (sy + 0.5) / kSub) / side);
          // Colours are summed weighted by alpha, so transparent samples do not darken the edges.
          // With 8 of 16 samples opaque, r / a is still the full colour while the stored alpha is
          // 128.
          r += s.r * s.a, g += s.g * s.a, b += s.b * s.a, a += s.a;
        }
      }
      std::uint8_t* out = &image.pixels[(std::size_t{py} * side + px) * 4];
      const double n = kSub * kSub;
      out[0] = static_cast<std::uint8_t>(a > 0 ? std::lround(255 * r / a) : 0);
      out[1] = static_cast<std::uint8_t>(a > 0 ? std::lround(255 * g / a) : 0);
      out[2] = static_cast<std::uint8_t>(a > 0 ? std::lround(255 * b / a) : 0);
      out[3] = static_cast<std::uint8_t>(std::lround(255 * a / n));
    }
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_generic_icon <output.icns>\n";
    return 2;
  }
  vormix::IconFamily family;
  // The order counts: a reader that takes the first accepted element gets the 128 pixel image.
  for (auto [type, side] : {std::pair{"ic07", 128u}, std::pair{"ic09", 512u}}) {
    auto png = platform::encode_png(draw(side));
    if (!png) {
      std::cerr << png.message() << '\n';
      return 1;
    }
    family.elements.push_back({type, std::move(png.value())});
  }
  const auto bytes = vormix::serialize_icon_family(family);
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
