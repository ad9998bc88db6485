// An in-memory window server for tests: scripted screens, applications and
// windows with minimum sizes, refused reads and writes, odd attribute
// values, and a log of every write with the time of a controllable clock.
// It answers the accessibility, workspace and screen-list calls the way
// a real window system would, and is safe to call from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windowing/accessibility.h"
#include "platform/windowing/ns_workspace.h"
#include "platform/windowing/screen_list.h"

namespace platform::sim {

using WindowId = uint64_t;

struct SimulatedWindow {
  int32_t pid = 0;
  // The title; none makes the title read fail.
  std::optional<std::string> title = std::string("Window");
  bool title_is_not_text = false;  // the title reads as a non-text value
  CGPoint position;
  CGSize size{800, 600};
  CGSize min_size{1, 1};  // a size write never goes below this
  bool refuse_size_writes = false;
  bool refuse_position_writes = false;
  bool position_read_fails = false;
  bool size_read_fails = false;
  bool position_of_wrong_kind = false;  // "AXPosition" reads as a size value
  bool size_of_wrong_kind = false;      // "AXSize" reads as a point value
};

// One attempted write of a window attribute.
struct SimulatedWrite {
  WindowId window = 0;
  std::string attribute;
  std::variant<CGPoint, CGSize> value;
  bool boxed_point = false;  // the position came as a boxed point, not an accessibility value
  AXError result = kAXErrorSuccess;
  double time = 0;           // the clock at the write
  std::thread::id thread;
};

class SimulatedWindowServer : public Accessibility, public NSWorkspace, public ScreenList {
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
  // The application answers the focused-window read with a failure, or with
  // success but no value.
  void set_focused_window_read_fails(int32_t pid, bool fails);
  void set_focused_window_without_value(int32_t pid, bool without);

  // Observation.
  SimulatedWindow window(WindowId id) const;
  std::vector<SimulatedWrite> writes() const;
  void clear_writes();
  int size_writes_to(WindowId id) const;

  // Accessibility.
  AXUIElementRef AXUIElementCreateApplication(int32_t pid) override;
  AXError AXUIElementCopyAttributeValue(const AXUIElementRef& element, std::string_view attribute,
                                        AXAttributeValue& value) override;
  AXError AXUIElementSetAttributeValue(const AXUIElementRef& element, std::string_view attribute,
                                       const AXAttributeValue& value) override;
  // Workspace.
  std::optional<NSRunningApplication> frontmostApplication() override;
  NSRunningApplication currentApplication() override;
  // Screens.
  std::vector<NSScreen> screens() override;

 private:
  struct Application {
    std::optional<WindowId> focused;
    bool focused_read_fails = false;
    bool focused_without_value = false;
  };

  AXError copy_application_attribute(int32_t pid, std::string_view attribute, AXAttributeValue& value);
  AXError copy_window_attribute(WindowId id, std::string_view attribute, AXAttributeValue& value);
  AXError set_window_attribute(WindowId id, std::string_view attribute, const AXAttributeValue& value);
  void log_write(WindowId id, std::string_view attribute, std::variant<CGPoint, CGSize> value, bool boxed,
                 AXError result);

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
