/*
 * Turns a call's "event" argument into a sink bound to the calling window, or an empty sink when
 * there is none.
 */
#include "platform/bridge/service.h"

#include <stdexcept>

namespace platform {

std::string event_name_of(const bridge::Call& call) {
  const auto& args = call.args.value();
  if (!args.is_object() || !args.contains("event")) return {};
  const auto& e = args["event"];
  if (!e.is_string() || !bridge::EventBus::valid_event_name(e.get_ref<const std::string&>()))
    throw std::invalid_argument("\"event\" must be a valid event name");
  return e.get<std::string>();
}

EventSink event_sink(bridge::EventBus& events, const bridge::Call& call) {
  std::string name = event_name_of(call);
  if (name.empty()) return {};
  // Holds its own name and label, but only a pointer to the bus, which must outlive the sink.
  return [events = &events, name = std::move(name), label = call.origin.window_label](const nlohmann::json& e) {
    events->emit_to(label, name, e);
  };
}

}  // namespace platform
