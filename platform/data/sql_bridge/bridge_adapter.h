// Shared pieces of the thin adapters that put a service behind the page
// bridge's router: blocking work goes to a worker through `WorkRunner`, and
// a service error becomes the call's rejection text.
#pragma once

#include "platform/bridge/call.h"
#include "platform/bridge/event_bus.h"
#include "platform/bridge/permissions.h"
#include "platform/bridge/reply.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace platform {

// Runs a task on a worker thread (the host passes its async runtime's spawn).
using WorkRunner = std::function<void(std::function<void()>)>;

using ServiceHandler =
    std::function<void(const bridge::Call&, const bridge::Scope&, const bridge::Responder&)>;

// Answers the call with what `work` returns, or rejects with its error text.
template <class Work>
void answer(const bridge::Responder& respond, Work&& work) {
  try {
    respond.resolve(std::forward<Work>(work)());
  } catch (const std::exception& e) {
    respond.reject(e.what());
  }
}

// The name of the event that streamed output of a call goes to: the call's
// "event" argument, chosen by the page (which listens for it first). Empty
// when the page wants no events.
inline std::string event_name_of(const bridge::Call& call) {
  const auto& args = call.args.value();
  if (!args.is_object() || !args.contains("event")) return {};
  const auto& e = args["event"];
  if (!e.is_string() || !bridge::EventBus::valid_event_name(e.get_ref<const std::string&>()))
    throw std::invalid_argument("\"event\" must be a valid event name");
  return e.get<std::string>();
}

}  // namespace platform
