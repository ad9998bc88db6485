#include "platform/windowing/unavailable_window_system.h"

#include <unistd.h>

namespace platform {

namespace {
class NoElement : public AXUIElement {};
}  // namespace

AXUIElementRef UnavailableWindowSystem::AXUIElementCreateApplication(int32_t) {
  return std::make_shared<const NoElement>();
}

AXError UnavailableWindowSystem::AXUIElementCopyAttributeValue(const AXUIElementRef&, std::string_view,
                                                               AXAttributeValue& value) {
  value = std::monostate{};
  return kAXErrorCannotComplete;
}

AXError UnavailableWindowSystem::AXUIElementSetAttributeValue(const AXUIElementRef&, std::string_view,
                                                              const AXAttributeValue&) {
  return kAXErrorCannotComplete;
}

std::optional<NSRunningApplication> UnavailableWindowSystem::frontmostApplication() { return std::nullopt; }

NSRunningApplication UnavailableWindowSystem::currentApplication() {
  return {static_cast<int32_t>(getpid())};
}

std::vector<NSScreen> UnavailableWindowSystem::screens() { return {}; }

}  // namespace platform
