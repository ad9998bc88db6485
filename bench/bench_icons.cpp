// Application icons. Targets: a lookup answered from the cache under 0.5 ms;
// turning a 512 x 512 icon into a PNG under 30 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "src/utilities/app_icons.h"
#include "src/utilities/icns.h"
#include "platform/desktop/image/png.h"

namespace {

namespace fs = std::filesystem;

// A 512 x 512 picture with smooth shapes and some fine detail, close to
// what application icons hold.
std::vector<std::uint8_t> icon_png(std::uint32_t side) {
  platform::RgbaImage image;
  image.width = image.height = side;
  // Widened to size_t before multiplying, so the byte count is not computed in 32 bits; four bytes
  // per pixel, 1,048,576 for a side of 512.
  image.pixels.resize(std::size_t{side} * side * 4);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      std::uint8_t* p = &image.pixels[(std::size_t{y} * side + x) * 4];
      // Dividing by 2.0 makes the subtraction floating-point; in unsigned arithmetic, pixels left
      // of or above the centre would wrap round.
      const double dx = x - side / 2.0, dy = y - side / 2.0;
      const double r = std::sqrt(dx * dx + dy * dy);
      // The sine keeps this between 1 and 255, so the cast to a byte does not overflow. The rings
      // it draws are smooth, while the blue channel below has its low three bits flipped by the
      // column, which gives the fine detail.
      p[0] = static_cast<std::uint8_t>(128 + 127 * std::sin(r / 9));
      p[1] = static_cast<std::uint8_t>(x * 255 / side);
      p[2] = static_cast<std::uint8_t>(y * 255 / side ^ (x & 7));
      // Opaque inside a circle of 0.45 sides, then fading by 20 per pixel. For a side of 512 the
      // edge is at 230.4: at radius 235.4 alpha is 155, and from 243.15 on the max holds it at 0.
      p[3] = r < side * 0.45 ? 255 : static_cast<std::uint8_t>(std::max(0.0, 255 - (r - side * 0.45) * 20));
    }
  }
  return platform::encode_png(image).value();
}

// A throwaway application bundle with its own data, cache and config folders under one temporary
// root. The root is declared before the paths because members are initialised in that order and
// the paths are built from it.
class Fixture {
 public:
  Fixture() : root(make_temp_dir()), paths("com.vormix.app", {root / "data", root / "cache", root / "config"}) {
    const auto icns = vormix::serialize_icon_family({{{"ic09", icon_png(512)}, {"ic07", icon_png(128)}}});
    app = root / "Applications" / "Bench App.app";
    fs::create_directories(app / "Contents" / "Resources");
    std::ofstream(app / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleName</key><string>Bench App</string>"
           "<key>CFBundleIconFile</key><string>AppIcon</string></dict></plist>\n";
    icns_path = app / "Contents" / "Resources" / "AppIcon.icns";
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before it is copied below.
    std::ofstream(icns_path, std::ios::binary).write(reinterpret_cast<const char*>(icns.data()),
                                                     static_cast<std::streamsize>(icns.size()));
    generic = root / "Generic.icns";
    fs::copy_file(icns_path, generic);
  }
  // Removes the cache folder too, so the next fixture starts without icons from this one.
  ~Fixture() { fs::remove_all(root); }

  static fs::path make_temp_dir() {
    // mkdtemp replaces the X characters in this string itself, so it needs a writable buffer and
    // the result is read from the same string.
    std::string pattern = (fs::temp_directory_path() / "vormix-bench-icons-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
  }

  fs::path root;
  platform::PathService paths;
  fs::path app, icns_path, generic;
};

void BM_CachedLookup(benchmark::State& state) {
  Fixture f;
  // The cache folder is new, so this first request does the conversion before timing starts, and
  // the loop repeats the same request.
  const std::string first = vormix::get_macos_app_icon(f.app.string(), f.paths, f.generic);
  for (auto _ : state) {
    auto path = vormix::get_macos_app_icon(f.app.string(), f.paths, f.generic);
    benchmark::DoNotOptimize(path);
  }
  if (!fs::exists(first)) state.SkipWithError("no cached icon");
}
BENCHMARK(BM_CachedLookup)->Unit(benchmark::kMicrosecond);

void BM_Convert512(benchmark::State& state) {
  Fixture f;
  // Each iteration writes to the same path, so the figure includes writing the PNG file, and the
  // size reported afterwards is that of the last one.
  const fs::path out = f.root / "out.png";
  for (auto _ : state) {
    auto result = vormix::convert_icns_to_png(f.icns_path, out);
    if (!result.ok()) state.SkipWithError(result.message().c_str());
  }
  state.counters["png_bytes"] = static_cast<double>(fs::file_size(out));
}
BENCHMARK(BM_Convert512)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
