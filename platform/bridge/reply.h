// The one answer to a page's call, and the responder that carries it back.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace platform::bridge {

struct Reply {
  bool ok = true;
  nlohmann::json value;  // the result, or the rejection value
  // A text that travels beside the value, outside its JSON, and reaches the
  // page as the value's member "text" (the value is then an object). A large
  // text goes this way so that neither end escapes nor parses it as JSON.
  // Must be valid UTF-8: the page could not read it otherwise.
  std::optional<std::string> text;

  static Reply resolve(nlohmann::json v) { return {true, std::move(v), std::nullopt}; }
  static Reply reject(nlohmann::json v) { return {false, std::move(v), std::nullopt}; }
  static Reply resolve_with_text(nlohmann::json object, std::string text) {
    return {true, std::move(object), std::move(text)};
  }
};

// The text a call whose responder was dropped unanswered rejects with, so
// that no page waits forever on a promise.
inline constexpr const char* kDroppedCallText = "The call ended without an answer";

// Sends exactly one reply to the calling page. Copies share one state: the
// first `send` wins, later ones are ignored. May be used from any thread.
// When the last copy goes away unanswered, the call is rejected.
class Responder {
 public:
  using Send = std::function<void(Reply)>;

  Responder() = default;
  explicit Responder(Send send) : state_(std::make_shared<State>(std::move(send))) {}

  void send(Reply reply) const {
    if (state_) state_->send(std::move(reply));
  }
  void resolve(nlohmann::json value) const { send(Reply::resolve(std::move(value))); }
  void reject(nlohmann::json value) const { send(Reply::reject(std::move(value))); }
  bool answered() const { return state_ && state_->done.load(); }

 private:
  struct State {
    explicit State(Send s) : sink(std::move(s)) {}
    ~State() {
      if (!done.load() && sink) sink(Reply::reject(kDroppedCallText));
    }
    void send(Reply reply) {
      bool expected = false;
      if (!done.compare_exchange_strong(expected, true)) return;
      if (sink) sink(std::move(reply));
    }
    Send sink;
    std::atomic<bool> done{false};
  };
  std::shared_ptr<State> state_;
};

}  // namespace platform::bridge
