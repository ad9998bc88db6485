// Where a call's streamed output goes (a download's progress, a child
// process's lines): one JSON event at a time. Empty when the caller wants
// no events. `event_sink` in service.h makes one that reaches the calling
// page.
#pragma once

#include <nlohmann/json.hpp>

#include <functional>

namespace platform {

using EventSink = std::function<void(const nlohmann::json& event)>;

}  // namespace platform
