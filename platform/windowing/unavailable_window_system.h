// A window system that is not there: no application is frontmost, no
// screen is listed and every accessibility call fails. Stands in when no
// display can be reached, so that callers run their ordinary failure paths.
#pragma once

#include "platform/windowing/accessibility.h"
#include "platform/windowing/ns_workspace.h"
#include "platform/windowing/screen_list.h"

namespace platform {

class UnavailableWindowSystem : public Accessibility, public NSWorkspace, public ScreenList {
 public:
  AXUIElementRef AXUIElementCreateApplication(int32_t pid) override;
  AXError AXUIElementCopyAttributeValue(const AXUIElementRef& element, std::string_view attribute,
                                        AXAttributeValue& value) override;
  AXError AXUIElementSetAttributeValue(const AXUIElementRef& element, std::string_view attribute,
                                       const AXAttributeValue& value) override;
  std::optional<NSRunningApplication> frontmostApplication() override;
  NSRunningApplication currentApplication() override;
  std::vector<NSScreen> screens() override;
};

}  // namespace platform
