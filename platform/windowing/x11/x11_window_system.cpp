#include "platform/windowing/x11/x11_window_system.h"

#include <unistd.h>

#include "platform/windowing/x11/x11_screens.h"

namespace platform::x11 {

namespace {

// X window ids are 32 bits; a larger id names no window.
std::optional<xcb_window_t> x_window(WindowId window) {
  if (window == XCB_NONE || window > UINT32_MAX) return std::nullopt;
  return static_cast<xcb_window_t>(window);
}

}  // namespace

std::shared_ptr<X11WindowSystem> open_x11_window_system(const std::string& display_name) {
  auto connection = X11Connection::open(display_name);
  if (!connection) return nullptr;
  return std::make_shared<X11WindowSystem>(std::move(connection));
}

X11WindowSystem::X11WindowSystem(std::shared_ptr<X11Connection> connection) : connection_(std::move(connection)) {}

std::optional<int32_t> X11WindowSystem::frontmost_pid() {
  auto lock = connection_->lock();
  auto active = connection_->active_window();
  if (!active) return std::nullopt;
  return connection_->window_pid(*active);
}

int32_t X11WindowSystem::own_pid() { return static_cast<int32_t>(getpid()); }

// The process's focused window: the active window when it is the
// process's, else its topmost window on screen, else its topmost minimised
// one, which the window manager shows again when it is moved.
std::optional<WindowId> X11WindowSystem::focused_window(int32_t pid) {
  auto lock = connection_->lock();
  if (auto active = connection_->active_window(); active && connection_->window_pid(*active) == pid) return *active;
  std::optional<xcb_window_t> hidden;
  const auto stacking = connection_->client_list_stacking();
  for (auto it = stacking.rbegin(); it != stacking.rend(); ++it) {
    if (connection_->window_pid(*it) != pid) continue;
    if (!connection_->window_hidden(*it)) return *it;
    if (!hidden) hidden = *it;
  }
  return hidden;
}

std::optional<std::string> X11WindowSystem::title(WindowId window) {
  auto id = x_window(window);
  if (!id) return std::nullopt;
  auto lock = connection_->lock();
  return connection_->window_title(*id);
}

std::optional<CGPoint> X11WindowSystem::position(WindowId window) {
  auto lock = connection_->lock();
  auto frame = settled_frame(window);
  if (!frame) return std::nullopt;
  const CGPoint reference = reference_origin();
  return CGPoint{frame->origin.x - reference.x, frame->origin.y - reference.y};
}

std::optional<CGSize> X11WindowSystem::size(WindowId window) {
  auto lock = connection_->lock();
  auto frame = settled_frame(window);
  if (!frame) return std::nullopt;
  return frame->size;
}

// The frame in root coordinates once every request sent so far has been
// handled. The caller holds the connection's lock.
std::optional<CGRect> X11WindowSystem::settled_frame(WindowId window) {
  auto id = x_window(window);
  if (!id) return std::nullopt;
  connection_->settle_pending_requests();
  return connection_->frame_geometry(*id);
}

bool X11WindowSystem::set_position(WindowId window, CGPoint position) {
  auto id = x_window(window);
  if (!id) return false;
  auto lock = connection_->lock();
  return request(*id, position);
}

bool X11WindowSystem::set_size(WindowId window, CGSize size) {
  auto id = x_window(window);
  if (!id) return false;
  auto lock = connection_->lock();
  return request(*id, size);
}

// One lock for the whole sequence: the notices are read once, and the
// requests go out as one batch.
void X11WindowSystem::write_frame(WindowId window, const std::vector<FrameWrite>& writes) {
  auto id = x_window(window);
  if (!id) return;
  auto lock = connection_->lock();
  connection_->begin_requests();
  for (const FrameWrite& write : writes) request(*id, write);
  connection_->end_requests();
}

// One move or resize as a request, a position taken into root coordinates.
// The caller holds the connection's lock.
bool X11WindowSystem::request(xcb_window_t window, const FrameWrite& write) {
  if (const auto* position = std::get_if<CGPoint>(&write)) {
    const CGPoint reference = reference_origin();
    return connection_->request_frame(window, CGPoint{position->x + reference.x, position->y + reference.y},
                                      std::nullopt);
  }
  return connection_->request_frame(window, std::nullopt, std::get<CGSize>(write));
}

std::vector<NSScreen> X11WindowSystem::screens() {
  std::vector<Monitor> monitors;
  {
    auto lock = connection_->lock();
    monitors = connection_->monitors();
  }
  return screens_from_monitors(monitors);
}

// Positions are measured from the top-left corner of the first monitor.
// The caller holds the connection's lock.
CGPoint X11WindowSystem::reference_origin() {
  const auto monitors = connection_->monitors();
  if (monitors.empty()) return {};
  return {static_cast<double>(monitors.front().x), static_cast<double>(monitors.front().y)};
}

}  // namespace platform::x11
