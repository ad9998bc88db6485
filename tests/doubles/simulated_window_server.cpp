#include "tests/doubles/simulated_window_server.h"

#include <algorithm>

namespace platform::sim {

namespace {

class ApplicationElement : public AXUIElement {
 public:
  explicit ApplicationElement(int32_t pid) : pid(pid) {}
  int32_t pid;
};

class WindowElement : public AXUIElement {
 public:
  explicit WindowElement(WindowId id) : id(id) {}
  WindowId id;
};

// A size write is taken as far as the window's minimum allows.
CGSize at_least(CGSize asked, CGSize minimum) {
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
  applications_[window.pid].focused = id;
  windows_.emplace(id, std::move(window));
  return id;
}

void SimulatedWindowServer::close_window(WindowId id) {
  std::lock_guard lock(mutex_);
  windows_.erase(id);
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
  applications_[pid].focused_read_fails = fails;
}

void SimulatedWindowServer::set_focused_window_without_value(int32_t pid, bool without) {
  std::lock_guard lock(mutex_);
  applications_[pid].focused_without_value = without;
}

SimulatedWindow SimulatedWindowServer::window(WindowId id) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(id);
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
  return static_cast<int>(std::count_if(writes_.begin(), writes_.end(), [&](const SimulatedWrite& w) {
    return w.window == id && w.attribute == kAXSizeAttribute;
  }));
}

AXUIElementRef SimulatedWindowServer::AXUIElementCreateApplication(int32_t pid) {
  return std::make_shared<const ApplicationElement>(pid);
}

AXError SimulatedWindowServer::AXUIElementCopyAttributeValue(const AXUIElementRef& element,
                                                             std::string_view attribute,
                                                             AXAttributeValue& value) {
  value = std::monostate{};
  std::lock_guard lock(mutex_);
  if (auto app = std::dynamic_pointer_cast<const ApplicationElement>(element)) {
    return copy_application_attribute(app->pid, attribute, value);
  }
  if (auto window = std::dynamic_pointer_cast<const WindowElement>(element)) {
    return copy_window_attribute(window->id, attribute, value);
  }
  return kAXErrorIllegalArgument;
}

AXError SimulatedWindowServer::copy_application_attribute(int32_t pid, std::string_view attribute,
                                                          AXAttributeValue& value) {
  auto it = applications_.find(pid);
  if (it == applications_.end()) return kAXErrorInvalidUIElement;
  if (attribute != kAXFocusedWindowAttribute) return kAXErrorAttributeUnsupported;
  const Application& app = it->second;
  if (app.focused_read_fails) return kAXErrorCannotComplete;
  if (app.focused_without_value) return kAXErrorSuccess;
  if (!app.focused) return kAXErrorNoValue;
  value = AXUIElementRef(std::make_shared<const WindowElement>(*app.focused));
  return kAXErrorSuccess;
}

AXError SimulatedWindowServer::copy_window_attribute(WindowId id, std::string_view attribute,
                                                     AXAttributeValue& value) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return kAXErrorInvalidUIElement;
  const SimulatedWindow& w = it->second;
  if (attribute == kAXTitleAttribute) {
    if (!w.title) return kAXErrorNoValue;
    if (w.title_is_not_text) {
      value = AXValueCreate(kAXValueTypeCGPoint, CGPoint{});
    } else {
      value = *w.title;
    }
    return kAXErrorSuccess;
  }
  if (attribute == kAXPositionAttribute) {
    if (w.position_read_fails) return kAXErrorCannotComplete;
    value = w.position_of_wrong_kind ? AXValueCreate(kAXValueTypeCGSize, CGSize{1, 2})
                                     : AXValueCreate(kAXValueTypeCGPoint, w.position);
    return kAXErrorSuccess;
  }
  if (attribute == kAXSizeAttribute) {
    if (w.size_read_fails) return kAXErrorCannotComplete;
    value = w.size_of_wrong_kind ? AXValueCreate(kAXValueTypeCGPoint, CGPoint{1, 2})
                                 : AXValueCreate(kAXValueTypeCGSize, w.size);
    return kAXErrorSuccess;
  }
  return kAXErrorAttributeUnsupported;
}

AXError SimulatedWindowServer::AXUIElementSetAttributeValue(const AXUIElementRef& element,
                                                            std::string_view attribute,
                                                            const AXAttributeValue& value) {
  std::lock_guard lock(mutex_);
  auto window = std::dynamic_pointer_cast<const WindowElement>(element);
  if (!window) return kAXErrorIllegalArgument;
  return set_window_attribute(window->id, attribute, value);
}

AXError SimulatedWindowServer::set_window_attribute(WindowId id, std::string_view attribute,
                                                    const AXAttributeValue& value) {
  auto it = windows_.find(id);
  SimulatedWindow* w = it == windows_.end() ? nullptr : &it->second;
  if (attribute == kAXSizeAttribute) {
    const auto size = size_in(value);
    if (!size) return kAXErrorIllegalArgument;
    AXError result = !w ? kAXErrorInvalidUIElement
                        : w->refuse_size_writes ? kAXErrorCannotComplete : kAXErrorSuccess;
    if (result == kAXErrorSuccess) w->size = at_least(*size, w->min_size);
    log_write(id, attribute, *size, false, result);
    return result;
  }
  if (attribute == kAXPositionAttribute) {
    const auto point = point_in(value);
    if (!point) return kAXErrorIllegalArgument;
    const bool boxed = std::holds_alternative<NSValueRef>(value);
    AXError result = !w ? kAXErrorInvalidUIElement
                        : w->refuse_position_writes ? kAXErrorCannotComplete : kAXErrorSuccess;
    if (result == kAXErrorSuccess) w->position = *point;
    log_write(id, attribute, *point, boxed, result);
    return result;
  }
  return kAXErrorAttributeUnsupported;
}

void SimulatedWindowServer::log_write(WindowId id, std::string_view attribute,
                                      std::variant<CGPoint, CGSize> value, bool boxed, AXError result) {
  writes_.push_back({id, std::string(attribute), value, boxed, result, clock_ ? clock_() : 0.0,
                     std::this_thread::get_id()});
}

std::optional<NSRunningApplication> SimulatedWindowServer::frontmostApplication() {
  std::lock_guard lock(mutex_);
  if (!frontmost_) return std::nullopt;
  return NSRunningApplication{*frontmost_};
}

NSRunningApplication SimulatedWindowServer::currentApplication() {
  std::lock_guard lock(mutex_);
  return {current_pid_};
}

std::vector<NSScreen> SimulatedWindowServer::screens() {
  std::lock_guard lock(mutex_);
  return screens_;
}

}  // namespace platform::sim
