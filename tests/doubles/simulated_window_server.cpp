/*
 * Keeps windows and per-process records in maps that tests script and the window-system calls read
 * and write. Each public method takes the one mutex for its whole run, while `find` and
 * `log_write` rely on the caller's lock because the mutex is not recursive. Size and position
 * writes are logged whether or not they are taken, so a test can compare what was asked with what
 * the window became.
 */
#include "tests/doubles/simulated_window_server.h"

#include <algorithm>

namespace platform::sim {

namespace {

// A size write is taken as far as the window's minimum allows.
CGSize at_least(CGSize asked, CGSize minimum) {
  // Width and height are raised separately: 50 by 700 asked of a 200 by 100 minimum gives 200 by
  // 700.
  return {std::max(asked.width, minimum.width), std::max(asked.height, minimum.height)};
}

}  // namespace

SimulatedWindowServer::SimulatedWindowServer(std::function<double()> clock) : clock_(std::move(clock)) {}

void SimulatedWindowServer::set_screens(std::vector<NSScreen> screens) {
  std::lock_guard lock(mutex_);
  screens_ = std::move(screens);
}

WindowId SimulatedWindowServer::add_window(SimulatedWindow window) {
  std::lock_guard lock(mutex_);
  const WindowId id = next_id_++;
  // Indexing creates the process record on its first window. The pid is read here, before the
  // window is moved from on the next line.
  applications_[window.pid].focused = id;
  windows_.emplace(id, std::move(window));
  return id;
}

void SimulatedWindowServer::close_window(WindowId id) {
  std::lock_guard lock(mutex_);
  windows_.erase(id);
  // Focus is cleared, not passed to another window, so the process has no focused window until one
  // is added or focused.
  for (auto& [pid, app] : applications_) {
    if (app.focused == id) app.focused.reset();
  }
}

void SimulatedWindowServer::focus_window(WindowId id) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  if (it != windows_.end()) applications_[it->second.pid].focused = id;
}

void SimulatedWindowServer::update_window(WindowId id, const std::function<void(SimulatedWindow&)>& change) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  // `change` runs under the lock, so it must not call back into this server or it would deadlock.
  // An unknown id is ignored.
  if (it != windows_.end()) change(it->second);
}

void SimulatedWindowServer::set_frontmost(std::optional<int32_t> pid) {
  std::lock_guard lock(mutex_);
  frontmost_ = pid;
}

void SimulatedWindowServer::set_current_pid(int32_t pid) {
  std::lock_guard lock(mutex_);
  current_pid_ = pid;
}

void SimulatedWindowServer::set_focused_window_read_fails(int32_t pid, bool fails) {
  std::lock_guard lock(mutex_);
  // The record is made if needed, so a failing read can be scripted before the process has a
  // window.
  applications_[pid].focused_read_fails = fails;
}

SimulatedWindow SimulatedWindowServer::window(WindowId id) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
  // An id that is gone gives a default window, titled "Window" and 800 by 600, and no error.
  return it == windows_.end() ? SimulatedWindow{} : it->second;
}

std::vector<SimulatedWrite> SimulatedWindowServer::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

void SimulatedWindowServer::clear_writes() {
  std::lock_guard lock(mutex_);
  writes_.clear();
}

int SimulatedWindowServer::size_writes_to(WindowId id) const {
  std::lock_guard lock(mutex_);
  // Refused writes count too; `taken` is not looked at.
  return static_cast<int>(std::count_if(writes_.begin(), writes_.end(), [&](const SimulatedWrite& w) {
    return w.window == id && w.is_size();
  }));
}

SimulatedWindow* SimulatedWindowServer::find(WindowId id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}

std::optional<int32_t> SimulatedWindowServer::frontmost_pid() {
  std::lock_guard lock(mutex_);
  return frontmost_;
}

int32_t SimulatedWindowServer::own_pid() {
  std::lock_guard lock(mutex_);
  return current_pid_;
}

std::optional<WindowId> SimulatedWindowServer::focused_window(int32_t pid) {
  std::lock_guard lock(mutex_);
  auto it = applications_.find(pid);
  // An unknown process, a scripted failure and a process without focus all look the same to the
  // caller: no value.
  if (it == applications_.end() || it->second.focused_read_fails) return std::nullopt;
  return it->second.focused;
}

std::optional<std::string> SimulatedWindowServer::title(WindowId id) {
  std::lock_guard lock(mutex_);
  const SimulatedWindow* w = find(id);
  if (!w) return std::nullopt;
  return w->title;
}

std::optional<CGPoint> SimulatedWindowServer::position(WindowId id) {
  std::lock_guard lock(mutex_);
  const SimulatedWindow* w = find(id);
  if (!w || w->position_read_fails) return std::nullopt;
  return w->position;
}

std::optional<CGSize> SimulatedWindowServer::size(WindowId id) {
  std::lock_guard lock(mutex_);
  const SimulatedWindow* w = find(id);
  if (!w || w->size_read_fails) return std::nullopt;
  return w->size;
}

bool SimulatedWindowServer::set_size(WindowId id, CGSize size) {
  std::lock_guard lock(mutex_);
  SimulatedWindow* w = find(id);
  const bool taken = w && !w->refuse_size_writes;
  if (taken) w->size = at_least(size, w->min_size);
  // The log keeps the size asked for, not the one raised to the minimum, and also records writes
  // to windows that are gone.
  log_write(id, size, taken);
  return taken;
}

bool SimulatedWindowServer::set_position(WindowId id, CGPoint position) {
  std::lock_guard lock(mutex_);
  SimulatedWindow* w = find(id);
  const bool taken = w && !w->refuse_position_writes;
  if (taken) w->position = position;
  log_write(id, position, taken);
  return taken;
}

void SimulatedWindowServer::log_write(WindowId id, std::variant<CGPoint, CGSize> value, bool taken) {
  // The clock is called with the lock held, so it must not call this server. The thread id shows
  // which thread made the write.
  writes_.push_back({id, value, taken, clock_ ? clock_() : 0.0, std::this_thread::get_id()});
}

std::vector<NSScreen> SimulatedWindowServer::screens() {
  std::lock_guard lock(mutex_);
  return screens_;
}

}  // namespace platform::sim
