// A service behind the page bridge's router, and the glue every service
// shares: blocking work goes to a worker through a `WorkRunner`, the work's
// exception becomes the call's rejection text (`answer`), and streamed output
// goes to the event the call names (`event_sink`).
#pragma once

#include "platform/bridge/call.h"
#include "platform/bridge/event_bus.h"
#include "platform/bridge/event_sink.h"
#include "platform/bridge/permissions.h"
#include "platform/bridge/reply.h"
#include "platform/core/runtime/work_runner.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace platform {

// Answers every call of one service that the permission test admitted (now
// or later, from any thread).
using ServiceHandler =
    std::function<void(const bridge::Call&, const bridge::Scope&, const bridge::Responder&)>;

// What a service's work answers: a JSON value, or a whole reply (one that
// carries a text beside its value).
template <class Value>
bridge::Reply as_reply(Value&& value) {
  if constexpr (std::is_same_v<std::decay_t<Value>, bridge::Reply>)
    return std::forward<Value>(value);
  else
    return bridge::Reply::resolve(nlohmann::json(std::forward<Value>(value)));
}

// Answers the call with what `work` returns, or rejects with its error text.
template <class Work>
void answer(const bridge::Responder& respond, Work&& work) {
  try {
    respond.send(as_reply(std::forward<Work>(work)()));
  } catch (const std::exception& e) {
    respond.reject(e.what());
  }
}

// A service whose every call runs `work(call, scope)` on a worker and is
// answered with what it returns, or rejected with its exception's text.
template <class Work>
ServiceHandler worker_service(WorkRunner run, Work work) {
  return [run = std::move(run), work = std::move(work)](const bridge::Call& call, const bridge::Scope& scope,
                                                         const bridge::Responder& respond) {
    run([work, call, scope, respond] {
      answer(respond, [&] { return work(call, scope); });
    });
  };
}

// The name of the event that streamed output of a call goes to: the call's
// "event" argument, chosen by the page (which listens for it first). Empty
// when the page wants no events; throws std::invalid_argument for a name
// that is not an event name.
std::string event_name_of(const bridge::Call& call);

// Where the streamed output of `call` goes: the event it names, delivered to
// the calling page's window. Empty when the call names no event.
EventSink event_sink(bridge::EventBus& events, const bridge::Call& call);

}  // namespace platform
