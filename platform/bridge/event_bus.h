// The event bus between pages: a page registers a receiver for an event name
// (optionally through the handle of one window), and an event emitted by any
// page, or by the application, reaches every page that registered a receiver
// for it. Nothing else crosses between pages.
//
// Receivers belong to the page that registered them: when a web view shows
// another document, or goes away, the transport calls `forget` and they are
// gone. Safe to use from any thread; delivery happens through the `Deliver`
// callback, outside the bus's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bridge/call.h"
#include "platform/bridge/permissions.h"
#include "platform/bridge/reply.h"

namespace platform::bridge {

// The window service's own reports to a page's window handle.
inline constexpr const char* kWindowCreatedErrorEvent = "window:created-error";  // payload: why
inline constexpr const char* kWindowBlurEvent = "window:blur";                   // payload: null

class EventBus {
 public:
  // Hands `message` (the delivery's JSON text: {"event", "ids", "payload"})
  // to the page in `web_view`, which calls the receivers listed in "ids".
  using Deliver = std::function<void(std::uint64_t web_view, const std::string& message)>;

  explicit EventBus(Deliver deliver);

  // Registers a receiver for `event` in the page of `web_view`, whose window
  // is `window_label`. `target`: the window handle it was registered through
  // (none: the page's own, "any window"). Returns its id (never 0).
  std::uint64_t listen(std::uint64_t web_view, const std::string& window_label,
                       const std::string& event, std::optional<std::string> target);
  // Removes the page's receiver `id`; false when it has none such.
  bool unlisten(std::uint64_t web_view, std::uint64_t id);
  // Drops every receiver of the page in `web_view`.
  void forget(std::uint64_t web_view);

  // To every receiver of `event`, whatever handle it used.
  void emit(const std::string& event, const nlohmann::json& payload);
  // To the receivers registered through the handle of window `label`, and
  // the handle-less receivers of the pages shown in that window.
  void emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload);
  // Only to the receivers that the page in `web_view` registered through its
  // handle of window `label` (a window's own reports, such as a refused
  // creation, go to the handle concerned).
  void emit_to_handle(std::uint64_t web_view, const std::string& label, const std::string& event,
                      const nlohmann::json& payload);

  std::size_t receiver_count() const;

  // The bus as a bridge service: "emit", "emit_to", "listen", "unlisten".
  void handle(const Call& call, const Scope& scope, const Responder& respond);

  // Event names: 1 to 256 characters of letters, digits and - / : _ .
  static bool valid_event_name(std::string_view name);

 private:
  struct Receiver {
    std::uint64_t id;
    std::uint64_t web_view;
    std::string window_label;
    std::string event;
    std::optional<std::string> target;
  };
  template <typename Match>
  void deliver_matching(const std::string& event, const nlohmann::json& payload, Match match);

  Deliver deliver_;
  mutable std::mutex mutex_;
  std::vector<Receiver> receivers_;
  std::uint64_t next_id_ = 1;
};

}  // namespace platform::bridge
