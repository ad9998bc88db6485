// Catches the one answer of a call for a test: a responder that keeps what
// it is sent, from any thread, for the test to read or wait for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "platform/bridge/reply.h"

namespace test_support {

class ReplyCapture {
 public:
  // A responder whose answer lands here. Each one forgets the answer
  // before it, so one capture can serve a row of calls.
  platform::bridge::Responder responder() {
    {
      std::lock_guard lock(state_->mutex);
      state_->reply.reset();
    }
    return platform::bridge::Responder([state = state_](platform::bridge::Reply r) {
      std::lock_guard lock(state->mutex);
      state->reply = std::move(r);
      state->arrived.notify_all();
    });
  }

  bool answered() const {
    std::lock_guard lock(state_->mutex);
    return state_->reply.has_value();
  }

  // The answer; a call that was not answered fails the test here, by name.
  platform::bridge::Reply reply() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->reply) throw std::logic_error("the call has not been answered");
    return *state_->reply;
  }

  // Waits for an answer sent from another thread; false when none came
  // within `limit`.
  bool wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    std::unique_lock lock(state_->mutex);
    return state_->arrived.wait_for(lock, limit, [&] { return state_->reply.has_value(); });
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable arrived;
    std::optional<platform::bridge::Reply> reply;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace test_support
