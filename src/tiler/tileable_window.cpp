#include "src/tiler/tileable_window.h"

#include "src/tiler/number_text.h"

namespace vormix::tiler {

using platform::AXAttributeValue;
using platform::AXUIElementRef;
using platform::AXValueRef;
using platform::CGPoint;
using platform::CGRect;
using platform::CGSize;
using platform::kAXErrorSuccess;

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
  record->setElement(record->constructAXUIElement(pid));
  record->title = record->getAXUIElementTitle();
  record->minSize = record->getAXUIElementMinSize();
  record->position = record->getAXUIElementPosition();
  record->size = record->getAXUIElementSize();
  record->screen = record->getTargetScreen();
  return record;
}

AXUIElementRef TileableWindow::element() const {
  std::lock_guard lock(elementMutex_);
  return element_;
}

void TileableWindow::setElement(AXUIElementRef element) {
  std::lock_guard lock(elementMutex_);
  element_ = std::move(element);
}

AXUIElementRef TileableWindow::constructAXUIElement(int32_t pid) const {
  pid = environment_->resolvePid(pid);
  print("[tiler] --------> constructable PID: " + std::to_string(pid));
  if (pid == -1) {
    print("No focused window found.");
    return nullptr;
  }
  auto& ax = *environment_->accessibility;
  AXUIElementRef application = ax.AXUIElementCreateApplication(pid);
  AXAttributeValue value;
  if (ax.AXUIElementCopyAttributeValue(application, platform::kAXFocusedWindowAttribute, value) != kAXErrorSuccess) {
    print("Failed to get window element.");
    return nullptr;
  }
  // A success that carries no element is no more use than a failure.
  auto* window = std::get_if<AXUIElementRef>(&value);
  if (!window || !*window) {
    print("Failed to get window element.");
    return nullptr;
  }
  return *window;
}

std::optional<std::string> TileableWindow::getAXUIElementTitle() const {
  AXUIElementRef window = element();
  if (!window) {
    print("Failed to get window element.");
    return std::nullopt;
  }
  AXAttributeValue value;
  if (environment_->accessibility->AXUIElementCopyAttributeValue(window, platform::kAXTitleAttribute, value) !=
      kAXErrorSuccess) {
    print("Failed to get window title.");
    return std::nullopt;
  }
  if (auto* text = std::get_if<std::string>(&value)) return *text;
  return std::nullopt;
}

std::optional<CGPoint> TileableWindow::getAXUIElementPosition() const {
  AXUIElementRef window = element();
  if (!window) {
    print("Element is nil.");
    return std::nullopt;
  }
  AXAttributeValue value;
  if (environment_->accessibility->AXUIElementCopyAttributeValue(window, platform::kAXPositionAttribute, value) !=
      kAXErrorSuccess) {
    print("Failed to get window position.");
    return std::nullopt;
  }
  auto* reference = std::get_if<AXValueRef>(&value);
  if (!reference || !*reference || platform::AXValueGetType(*reference) != platform::kAXValueTypeCGPoint) {
    print("Reference is nil or type is not .cgPoint.");
    return std::nullopt;
  }
  CGPoint point{0, 0};
  platform::AXValueGetValue(*reference, platform::kAXValueTypeCGPoint, point);
  return point;
}

std::optional<CGSize> TileableWindow::getAXUIElementSize() const {
  AXUIElementRef window = element();
  if (!window) {
    print("Failed to get window element.");
    return std::nullopt;
  }
  AXAttributeValue value;
  if (environment_->accessibility->AXUIElementCopyAttributeValue(window, platform::kAXSizeAttribute, value) !=
          kAXErrorSuccess ||
      std::holds_alternative<std::monostate>(value)) {
    print("Failed to get window size or reference is nil.");
    return std::nullopt;
  }
  CGSize size{0, 0};
  auto* reference = std::get_if<AXValueRef>(&value);
  if (!reference || platform::AXValueGetType(*reference) != platform::kAXValueTypeCGSize) return size;
  platform::AXValueGetValue(*reference, platform::kAXValueTypeCGSize, size);
  return size;
}

// The minimum size is what the window takes when asked to become 1 x 1.
// The window is then given back the size it had: a probe that left it at its
// minimum would shrink a user's window to a sliver, and a first "center"
// would keep that sliver.
std::optional<CGSize> TileableWindow::getAXUIElementMinSize() const {
  AXValueRef smallSize = platform::AXValueCreate(platform::kAXValueTypeCGSize, CGSize{1.0, 1.0});
  if (!smallSize) {
    print("Failed to create AXValue for smallSize.");
    return std::nullopt;
  }
  AXUIElementRef window = element();
  if (!window) {
    print("Failed to get window element.");
    return std::nullopt;
  }
  auto& ax = *environment_->accessibility;
  const AXValueRef earlierSize = currentSizeValue(window);
  const bool shrunk = ax.AXUIElementSetAttributeValue(window, platform::kAXSizeAttribute, smallSize) == kAXErrorSuccess;
  if (!shrunk) print("Failed to set window size attribute.");
  AXAttributeValue value;
  const bool read = ax.AXUIElementCopyAttributeValue(window, platform::kAXSizeAttribute, value) == kAXErrorSuccess &&
                    !std::holds_alternative<std::monostate>(value);
  // Given back whether or not the minimum could be read.
  if (shrunk && earlierSize) ax.AXUIElementSetAttributeValue(window, platform::kAXSizeAttribute, earlierSize);
  if (!read) {
    print("Failed to get window minimum size.");
    return std::nullopt;
  }
  CGSize size{0, 0};
  if (auto* reference = std::get_if<AXValueRef>(&value)) {
    platform::AXValueGetValue(*reference, platform::kAXValueTypeCGSize, size);
  }
  return size;
}

// The window's size as the probe found it, kept to be written back; none
// when it cannot be read (the probe then cannot undo itself).
AXValueRef TileableWindow::currentSizeValue(const AXUIElementRef& window) const {
  AXAttributeValue value;
  if (environment_->accessibility->AXUIElementCopyAttributeValue(window, platform::kAXSizeAttribute, value) !=
      kAXErrorSuccess) {
    return nullptr;
  }
  auto* reference = std::get_if<AXValueRef>(&value);
  if (!reference || !*reference || platform::AXValueGetType(*reference) != platform::kAXValueTypeCGSize) return nullptr;
  return *reference;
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
  const auto reference = environment_->screens->screens();
  if (!reference.empty()) {
    const CGRect& p = reference.front().frame();
    const double top = p.origin.y + p.size.height;
    const double y = (top - position->y) - size->height;
    const CGRect window{{position->x, y}, {size->width, size->height}};
    for (const auto& candidate : environment_->screens->screens()) {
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
