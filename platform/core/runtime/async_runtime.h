// The async runtime: a fixed pool of worker threads that runs tasks.
// `spawn` starts a task and returns at once; `block_on` runs work to its end
// on the calling thread inside the runtime's context (so the work may itself
// spawn tasks) and hands back its result.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace platform {

class AsyncRuntime {
 public:
  using Task = std::function<void()>;

  // `workers` 0 picks one per processor, at least four, so that a task that
  // waits for a long time (a listener) never starves the others.
  explicit AsyncRuntime(std::size_t workers = 0);
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  void spawn(Task task);

  template <typename F>
  auto block_on(F&& work) -> std::invoke_result_t<F> {
    ContextGuard guard(this);
    return std::forward<F>(work)();
  }

  std::size_t worker_count() const { return threads_.size(); }
  // The runtime whose worker (or block_on) is running the calling code, or nullptr.
  static AsyncRuntime* current();

 private:
  struct ContextGuard {
    explicit ContextGuard(AsyncRuntime* runtime);
    ~ContextGuard();
    AsyncRuntime* previous;
  };
  // Shared with the workers, so a worker still busy in a long task when the
  // runtime goes away finds its queue intact when it comes back.
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Task> tasks;
    bool stopping = false;
  };
  static void worker_loop(std::shared_ptr<State> state, AsyncRuntime* runtime);

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::vector<std::thread> threads_;
};

}  // namespace platform
