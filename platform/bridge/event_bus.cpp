/*
 * Keeps one mutex-guarded list of receivers and turns an emitted event into at most one JSON
 * message per page. The three emit methods differ only in the test they hand to deliver_matching,
 * which gathers the matching ids under the lock and calls the Deliver callback after releasing it.
 * handle maps a page's calls onto the public methods and checks event names and argument kinds
 * first; listen and the emit methods take names unchecked.
 */
#include "platform/bridge/event_bus.h"

#include <algorithm>
#include <map>

#include "platform/bridge/message.h"
#include "platform/core/result.h"

namespace platform::bridge {

using nlohmann::json;

EventBus::EventBus(Deliver deliver) : deliver_(std::move(deliver)) {}

bool EventBus::valid_event_name(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_' || c == '.';
  });
}

std::uint64_t EventBus::listen(std::uint64_t web_view, const std::string& window_label,
                               const std::string& event, std::optional<std::string> target) {
  std::lock_guard lock(mutex_);
  // Numbered and appended under one lock, so the list stays in ascending id order across pages.
  // The id of a removed receiver is not handed out again.
  std::uint64_t id = next_id_++;
  receivers_.push_back({id, web_view, window_label, event, std::move(target)});
  return id;
}

bool EventBus::unlisten(std::uint64_t web_view, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // Ids are counted across all pages, so the owner must match too: a page that names another
  // page's id removes nothing and gets false.
  auto it = std::find_if(receivers_.begin(), receivers_.end(),
                         [&](const Receiver& r) { return r.id == id && r.web_view == web_view; });
  if (it == receivers_.end()) return false;
  receivers_.erase(it);
  return true;
}

void EventBus::forget(std::uint64_t web_view) {
  std::lock_guard lock(mutex_);
  std::erase_if(receivers_, [&](const Receiver& r) { return r.web_view == web_view; });
}

std::size_t EventBus::receiver_count() const {
  std::lock_guard lock(mutex_);
  return receivers_.size();
}

template <typename Match>
void EventBus::deliver_matching(const std::string& event, const json& payload, Match match) {
  // One delivery per page, listing its receivers, in the order they registered.
  std::map<std::uint64_t, std::vector<std::uint64_t>> by_view;
  {
    std::lock_guard lock(mutex_);
    for (const Receiver& r : receivers_) {
      if (r.event == event && match(r)) by_view[r.web_view].push_back(r.id);
    }
  }
  // The lock is released by now: the mutex is not recursive, so a callback that called back into
  // the bus would deadlock under it. A receiver removed in the meantime may therefore still be
  // listed. Pages come in ascending web view id: with receivers 1 and 3 in view 7 and receiver 2
  // in view 3, view 3 gets [2], then view 7 gets [1,3].
  for (auto& [view, ids] : by_view) {
    json message = {{"event", event}, {"ids", ids}, {"payload", payload}};
    if (deliver_) deliver_(view, encode_json(message));
  }
}

void EventBus::emit(const std::string& event, const json& payload) {
  deliver_matching(event, payload, [](const Receiver&) { return true; });
}

void EventBus::emit_to(const std::string& label, const std::string& event, const json& payload) {
  // A target, when set, decides alone: a receiver that a page in window "main" registered through
  // the handle of "settings" hears emit_to for "settings", not for "main".
  deliver_matching(event, payload, [&](const Receiver& r) {
    return r.target ? *r.target == label : r.window_label == label;
  });
}

void EventBus::emit_to_handle(std::uint64_t web_view, const std::string& label,
                              const std::string& event, const json& payload) {
  deliver_matching(event, payload, [&](const Receiver& r) {
    return r.web_view == web_view && r.target && *r.target == label;
  });
}

namespace {

// Handed out by reference for a missing key, so it has to outlive the call. An absent payload
// thereby goes out as null.
const json kNull;

const json& field(const json& args, const char* key) {
  if (!args.is_object()) return kNull;
  auto it = args.find(key);
  return it == args.end() ? kNull : *it;
}

// The event name of a call.
Result<std::string> read_event(const json& args) {
  const json& e = field(args, "event");
  if (!e.is_string() || !EventBus::valid_event_name(e.get_ref<const std::string&>()))
    return Result<std::string>::failure("Invalid event name: letters, digits and - / : _ . only, 1 to 256 characters");
  return e.get<std::string>();
}

}  // namespace

void EventBus::handle(const Call& call, const Scope&, const Responder& respond) {
  if (call.args.is_raw()) {
    respond.reject("The event bus takes a JSON object of arguments");
    return;
  }
  const json& args = call.args.value();
  std::string event;
  const std::string& command = call.command;

  if (command == "emit" || command == "emit_to" || command == "listen") {
    auto read = read_event(args);
    if (!read) return respond.reject(read.message());
    event = std::move(read.value());
  }
  if (command == "emit") {
    emit(event, field(args, "payload"));
    return respond.resolve(nullptr);
  }
  if (command == "emit_to") {
    const json& target = field(args, "target");
    if (!target.is_string()) return respond.reject("emit_to needs a window label as target");
    emit_to(target.get<std::string>(), event, field(args, "payload"));
    return respond.resolve(nullptr);
  }
  if (command == "listen") {
    const json& target = field(args, "target");
    std::optional<std::string> label;
    if (target.is_string()) {
      label = target.get<std::string>();
    } else if (!target.is_null()) {
      return respond.reject("listen takes a window label or null as target");
    }
    std::uint64_t id = listen(call.origin.web_view, call.origin.window_label, event, std::move(label));
    return respond.resolve(id);
  }
  if (command == "unlisten") {
    const json& id = field(args, "id");
    if (!id.is_number_unsigned()) return respond.reject("unlisten needs the receiver's id");
    // The result is dropped: an id already gone resolves with null just like one removed now, so a
    // page may unlisten twice.
    unlisten(call.origin.web_view, id.get<std::uint64_t>());
    return respond.resolve(nullptr);
  }
  respond.reject("Command event." + command + " not found");
}

}  // namespace platform::bridge
