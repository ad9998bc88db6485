// An in-memory window server for tests: scripted screens, applications and
// windows with minimum sizes, refused reads and writes, and a log of every
// write with the time of a controllable clock. It answers the window-system
// calls the way a real one would, and is safe to call from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/windowing/window_system.h"

namespace platform::sim {

using platform::WindowId;

struct SimulatedWindow {
  int32_t pid = 0;
  // The title; none makes the title read fail.
  std::optional<std::string> title = std::string("Window");
  CGPoint position;
  CGSize size{800, 600};
  CGSize min_size{1, 1};  // a size write never goes below this
  bool refuse_size_writes = false;
  bool refuse_position_writes = false;
  bool position_read_fails = false;
  bool size_read_fails = false;
};

// One attempted write: a position (a point) or a size.
struct SimulatedWrite {
  WindowId window = 0;
  std::variant<CGPoint, CGSize> value;
  bool taken = true;  // the window took it
  double time = 0;    // the clock at the write
  std::thread::id thread;

  bool is_size() const { return std::holds_alternative<CGSize>(value); }
};

class SimulatedWindowServer : public WindowSystem {
 public:
  // `clock` stamps writes; without one every write is stamped 0.
  explicit SimulatedWindowServer(std::function<double()> clock = {});

  // Script.
  void set_screens(std::vector<NSScreen> screens);
  // Adds a window; it becomes its application's focused window.
  WindowId add_window(SimulatedWindow window);
  void close_window(WindowId id);
  void focus_window(WindowId id);
  void update_window(WindowId id, const std::function<void(SimulatedWindow&)>& change);
  void set_frontmost(std::optional<int32_t> pid);
  void set_current_pid(int32_t pid);
  // The application's focused window cannot be read.
  void set_focused_window_read_fails(int32_t pid, bool fails);

  // Observation.
  SimulatedWindow window(WindowId id) const;
  std::vector<SimulatedWrite> writes() const;
  void clear_writes();
  int size_writes_to(WindowId id) const;

  // The window system.
  std::optional<int32_t> frontmost_pid() override;
  int32_t own_pid() override;
  std::optional<WindowId> focused_window(int32_t pid) override;
  std::optional<std::string> title(WindowId window) override;
  std::optional<CGPoint> position(WindowId window) override;
  std::optional<CGSize> size(WindowId window) override;
  bool set_position(WindowId window, CGPoint position) override;
  bool set_size(WindowId window, CGSize size) override;
  std::vector<NSScreen> screens() override;

 private:
  struct Application {
    std::optional<WindowId> focused;
    bool focused_read_fails = false;
  };

  // The window, or null when it is gone. The caller holds the lock.
  SimulatedWindow* find(WindowId id);
  void log_write(WindowId id, std::variant<CGPoint, CGSize> value, bool taken);

  mutable std::mutex mutex_;
  std::function<double()> clock_;
  std::vector<NSScreen> screens_;
  std::map<WindowId, SimulatedWindow> windows_;
  std::map<int32_t, Application> applications_;
  std::optional<int32_t> frontmost_;
  int32_t current_pid_ = 1;
  WindowId next_id_ = 1;
  std::vector<SimulatedWrite> writes_;
};

}  // namespace platform::sim
