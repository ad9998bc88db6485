// The six layout computations. Geometry is 64-bit floating point, one IEEE
// operation per step in the order written, never rounded; only the whole
// frame of a screen is used (menu bar and dock areas included).
#include "src/tiler/tileable_window.h"

namespace vormix::tiler {

using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;

// The record's screen frame and its top edge in accessibility coordinates,
// carried over through the reference screen (the first of the list, read
// now): top(S) = (P.y + P.height) - (S.y + S.height).
std::optional<TileableWindow::ScreenFrames> TileableWindow::screenFrames() const {
  const auto screens = environment_->windows->screens();
  if (screens.empty() || !screen) return std::nullopt;
  const CGRect& p = screens.front().frame();
  const CGRect& s = screen->frame();
  return ScreenFrames{s, (p.origin.y + p.size.height) - (s.origin.y + s.size.height)};
}

// The screen frames for a layout that needs only the screen; a record
// without one is reported.
std::optional<TileableWindow::ScreenFrames> TileableWindow::layoutFrames() const {
  if (!screen) {
    print("Error: screen is nil");
    return std::nullopt;
  }
  return screenFrames();
}

// Each component is raised to its own minimum when it does not exceed it.
CGSize TileableWindow::clampedToMinSize(CGSize raw) const {
  if (!minSize) return raw;
  return {raw.width <= minSize->width ? minSize->width : raw.width,
          raw.height <= minSize->height ? minSize->height : raw.height};
}

// The current fraction of one side of the screen (the other side whole),
// clamped to the minimum size; the fraction cycle then moves on.
CGSize TileableWindow::takeFraction(const CGRect& s, Side side) {
  const double f = static_cast<double>(rawValue(tileState));
  const CGSize clamped = clampedToMinSize(side == Side::width ? CGSize{s.size.width * f, s.size.height}
                                                              : CGSize{s.size.width, s.size.height * f});
  tileState = nextState(tileState);
  return clamped;
}

std::optional<TileInstruction> TileableWindow::calculateCenter() {
  if (!screen || !size) {
    print("Error: screen or size is nil");
    return std::nullopt;
  }
  auto frames = screenFrames();
  if (!frames) return std::nullopt;
  const CGRect& s = frames->target;
  const double w = size->width;
  const double h = size->height;
  return TileInstruction{{w, h}, {((s.size.width - w) * 0.5) + s.origin.x, ((s.size.height - h) * 0.5) + frames->top}};
}

std::optional<TileInstruction> TileableWindow::calculateFullscreen() {
  auto frames = layoutFrames();
  if (!frames) return std::nullopt;
  const CGRect& s = frames->target;
  return TileInstruction{{s.size.width, s.size.height}, {s.origin.x, frames->top}};
}

std::optional<TileInstruction> TileableWindow::calculateLeftHalf() {
  auto frames = layoutFrames();
  if (!frames) return std::nullopt;
  const CGRect& s = frames->target;
  const CGSize clamped = takeFraction(s, Side::width);
  return TileInstruction{clamped, {s.origin.x, frames->top}};
}

std::optional<TileInstruction> TileableWindow::calculateRightHalf() {
  auto frames = layoutFrames();
  if (!frames) return std::nullopt;
  const CGRect& s = frames->target;
  const CGSize clamped = takeFraction(s, Side::width);
  return TileInstruction{clamped, {(s.size.width + s.origin.x) - clamped.width, frames->top}};
}

std::optional<TileInstruction> TileableWindow::calculateTopHalf() {
  auto frames = layoutFrames();
  if (!frames) return std::nullopt;
  const CGRect& s = frames->target;
  const CGSize clamped = takeFraction(s, Side::height);
  return TileInstruction{clamped, {s.origin.x, frames->top}};
}

std::optional<TileInstruction> TileableWindow::calculateBottomHalf() {
  auto frames = layoutFrames();
  if (!frames) return std::nullopt;
  const CGRect& s = frames->target;
  const CGSize clamped = takeFraction(s, Side::height);
  return TileInstruction{clamped, {s.origin.x, (frames->top + s.size.height) - clamped.height}};
}

}  // namespace vormix::tiler
