/*
 * Worker threads take tasks from one shared queue, in the order they were spawned, and run them.
 * Each thread records its current runtime in a thread-local pointer, which block_on sets for its
 * own duration. Destruction raises a flag, wakes the workers and does not wait for them.
 */
#include "platform/core/runtime/async_runtime.h"

#include <algorithm>

namespace platform {
namespace {
thread_local AsyncRuntime* current_runtime = nullptr;
}

AsyncRuntime::AsyncRuntime(std::size_t workers) {
  // hardware_concurrency may return 0 when the count is unknown; the minimum of 4 covers that too.
  if (workers == 0) workers = std::max<std::size_t>(4, std::thread::hardware_concurrency());
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back(&AsyncRuntime::worker_loop, state_, this);
}

AsyncRuntime::~AsyncRuntime() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->ready.notify_all();
  // A worker parked in a task that never ends (a listener) cannot be joined;
  // it keeps the shared state alive and leaves when its task returns.
  for (auto& t : threads_) t.detach();
}

void AsyncRuntime::spawn(Task task) {
  {
    std::lock_guard lock(state_->mutex);
    state_->tasks.push_back(std::move(task));
  }
  state_->ready.notify_one();
}

AsyncRuntime* AsyncRuntime::current() { return current_runtime; }

// The earlier value is kept so that a nested block_on puts the outer runtime back.
AsyncRuntime::ContextGuard::ContextGuard(AsyncRuntime* runtime) : previous(current_runtime) {
  current_runtime = runtime;
}
AsyncRuntime::ContextGuard::~ContextGuard() { current_runtime = previous; }

void AsyncRuntime::worker_loop(std::shared_ptr<State> state, AsyncRuntime* runtime) {
  current_runtime = runtime;
  for (;;) {
    Task task;
    {
      std::unique_lock lock(state->mutex);
      state->ready.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
      // Tested before the queue, so tasks still waiting at shutdown are not run.
      if (state->stopping) return;
      task = std::move(state->tasks.front());
      state->tasks.pop_front();
    }
    // Run with the lock released, so a task may itself call spawn.
    task();
  }
}

}  // namespace platform
