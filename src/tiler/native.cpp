#include "src/tiler/native.h"

#include <mutex>

#include "platform/windowing/unavailable_window_system.h"
#include "src/tiler/tiler.h"

namespace vormix::tiler {

namespace {

struct Module {
  std::shared_ptr<const TilerEnvironment> environment;
  std::shared_ptr<Tiler> tiler;
};

std::shared_ptr<const TilerEnvironment> unavailableEnvironment() {
  auto none = std::make_shared<platform::UnavailableWindowSystem>();
  auto environment = std::make_shared<TilerEnvironment>();
  environment->accessibility = none;
  environment->workspace = none;
  environment->screens = none;
  return environment;
}

std::mutex moduleMutex;

Module& module() {
  static Module instance{unavailableEnvironment(), nullptr};
  return instance;
}

// The process-wide tiler, made with its empty list on first use.
std::shared_ptr<Tiler> sharedTiler() {
  std::lock_guard lock(moduleMutex);
  Module& m = module();
  if (!m.tiler) m.tiler = std::make_shared<Tiler>(m.environment);
  return m.tiler;
}

}  // namespace

void installEnvironment(std::shared_ptr<const TilerEnvironment> environment) {
  std::lock_guard lock(moduleMutex);
  module() = Module{std::move(environment), nullptr};
}

std::shared_ptr<const TilerEnvironment> currentEnvironment() {
  std::lock_guard lock(moduleMutex);
  return module().environment;
}

}  // namespace vormix::tiler

extern "C" {

int32_t macos_get_focused_window_pid(void) {
  auto frontmost = vormix::tiler::currentEnvironment()->workspace->frontmostApplication();
  if (!frontmost) return -1;
  return frontmost->processIdentifier;
}

int32_t macos_get_vormix_pid(void) {
  return vormix::tiler::currentEnvironment()->workspace->currentApplication().processIdentifier;
}

bool macos_toggle_window_tile(const TilerString* target, intptr_t target_pid) {
  vormix::tiler::sharedTiler()->toggleWindowTile(target, static_cast<int64_t>(target_pid));
  return true;
}

}
