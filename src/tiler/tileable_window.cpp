/*
 * Fills a record from an application's focused window and works out which screen that window is
 * on. The readers take the element under its lock, ask the window system, and turn a failed read
 * into a console line and an absent value, so a record can be partly filled. getTargetScreen()
 * uses the stored position and size instead of reading them again, so both must be set before it
 * runs. methodMap() offers the layouts by name to the toggle step.
 */
#include "src/tiler/tileable_window.h"

#include "src/tiler/number_text.h"

namespace vormix::tiler {

using platform::WindowId;
using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;

// Public so that make_shared can reach it, with a tag type that cannot be named outside the class.
// Records need a shared_ptr owner: without one, shared_from_this() in methodMap() throws
// std::bad_weak_ptr.
TileableWindow::TileableWindow(Private, int32_t pid, std::shared_ptr<const TilerEnvironment> environment)
    : pid(pid), environment_(std::move(environment)) {}

std::shared_ptr<TileableWindow> TileableWindow::blank(int32_t pid,
                                                      std::shared_ptr<const TilerEnvironment> environment) {
  return std::make_shared<TileableWindow>(Private{}, pid, std::move(environment));
}

// Strictly in this order: the probe comes before the position and size
// reads, so these describe the window as the probe left it (at its own
// size again).
std::shared_ptr<TileableWindow> TileableWindow::create(int32_t pid,
                                                       std::shared_ptr<const TilerEnvironment> environment) {
  auto record = blank(pid, std::move(environment));
  // The element comes first because each reader below starts from it and returns nothing when it
  // is absent.
  record->setElement(record->constructAXUIElement(pid));
  record->title = record->getAXUIElementTitle();
  record->minSize = record->getAXUIElementMinSize();
  record->position = record->getAXUIElementPosition();
  record->size = record->getAXUIElementSize();
  // Works on the position and size stored just above; run earlier, it would find neither and leave
  // the screen absent.
  record->screen = record->getTargetScreen();
  return record;
}

std::optional<WindowId> TileableWindow::element() const {
  // Returns a copy, so the lock is not held during the window system call that the caller makes
  // next.
  std::lock_guard lock(elementMutex_);
  return element_;
}

void TileableWindow::setElement(std::optional<WindowId> element) {
  std::lock_guard lock(elementMutex_);
  element_ = element;
}

std::optional<WindowId> TileableWindow::constructAXUIElement(int32_t pid) const {
  // Resolved on each call, so a record whose pid is -1 follows whichever application is frontmost
  // at that moment.
  pid = environment_->resolvePid(pid);
  print("[tiler] --------> constructable PID: " + std::to_string(pid));
  if (pid == -1) {
    print("No focused window found.");
    return std::nullopt;
  }
  auto window = environment_->windows->focused_window(pid);
  if (!window) print("Failed to get window element.");
  return window;
}

std::optional<std::string> TileableWindow::getAXUIElementTitle() const {
  auto window = element();
  if (!window) {
    print("Failed to get window element.");
    return std::nullopt;
  }
  auto title = environment_->windows->title(*window);
  if (!title) print("Failed to get window title.");
  return title;
}

std::optional<CGPoint> TileableWindow::getAXUIElementPosition() const {
  auto window = element();
  if (!window) {
    print("Element is nil.");
    return std::nullopt;
  }
  auto point = environment_->windows->position(*window);
  if (!point) print("Failed to get window position.");
  return point;
}

std::optional<CGSize> TileableWindow::getAXUIElementSize() const {
  auto window = element();
  if (!window) {
    print("Failed to get window element.");
    return std::nullopt;
  }
  auto size = environment_->windows->size(*window);
  if (!size) print("Failed to get window size or reference is nil.");
  return size;
}

// The minimum size is what the window takes when asked to become 1 x 1.
// The window is then given back the size it had: a probe that left it at its
// minimum would shrink a user's window to a sliver, and a first "center"
// would keep that sliver. Without the earlier size the probe cannot undo
// itself.
std::optional<CGSize> TileableWindow::getAXUIElementMinSize() const {
  // One copy serves the whole probe, so the shrinking and the restoring reach the same window even
  // if setElement() runs in between.
  auto window = element();
  if (!window) {
    print("Failed to get window element.");
    return std::nullopt;
  }
  auto& windows = *environment_->windows;
  const std::optional<CGSize> earlierSize = windows.size(*window);
  const bool shrunk = windows.set_size(*window, CGSize{1.0, 1.0});
  if (!shrunk) print("Failed to set window size attribute.");
  // For example, a window of 800 x 600 that stops shrinking at 200 x 150 yields 200 x 150 here and
  // is then set back to 800 x 600.
  const std::optional<CGSize> minimum = windows.size(*window);
  // Given back whether or not the minimum could be read.
  if (shrunk && earlierSize) windows.set_size(*window, *earlierSize);
  if (!minimum) print("Failed to get window minimum size.");
  return minimum;
}

std::optional<platform::NSScreen> TileableWindow::getTargetScreen() const {
  if (!position) {
    print("No position found.");
    return std::nullopt;
  }
  if (!size) {
    print("No size found.");
    return std::nullopt;
  }
  const auto reference = environment_->windows->screens();
  if (!reference.empty()) {
    const CGRect& p = reference.front().frame();
    const double top = p.origin.y + p.size.height;
    // Window positions count down from the reference screen's top edge, screen frames count up, so
    // the window's lower edge is computed. With a reference frame from 0 to 900, a window at y 100
    // and 300 high gets y = 900 - 100 - 300 = 500 and spans 500 to 800.
    const double y = (top - position->y) - size->height;
    const CGRect window{{position->x, y}, {size->width, size->height}};
    for (const auto& candidate : reference) {
      // List order decides, not the larger overlap: a window mostly on the second screen still
      // gets the first if it reaches into it.
      if (platform::CGRectIntersectsRect(candidate.frame(), window)) return candidate;
    }
  }
  print("No screen found for the focused window.");
  return std::nullopt;
}

void TileableWindow::dump() const {
  print("Position: " + (position ? pointText(*position) : "nil") +
        " | Size: " + (size ? sizeText(*size) : "nil") +
        " | Minimum size: " + (minSize ? sizeText(*minSize) : "nil") +
        " | Screen: " + (screen ? screen->description() : "nil") +
        " | Tile state: " + std::string(caseName(tileState)) +
        " | Last target: " + lastTarget);
}

TileableWindow::TargetTable TileableWindow::methodMap() {
  // Each entry owns a reference to the record, so a table keeps the record alive. Storing the
  // table in the record itself would form a cycle that is never freed.
  auto self = shared_from_this();
  return {
      {"toggle_screen", [self] { return self->toggleScreen(); }},
      {"fullscreen", [self] { return self->calculateFullscreen(); }},
      {"center", [self] { return self->calculateCenter(); }},
      {"left_half", [self] { return self->calculateLeftHalf(); }},
      {"right_half", [self] { return self->calculateRightHalf(); }},
      {"top_half", [self] { return self->calculateTopHalf(); }},
      {"bottom_half", [self] { return self->calculateBottomHalf(); }},
  };
}

}  // namespace vormix::tiler
