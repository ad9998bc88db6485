#include "platform/runtime/async_runtime.h"

#include <algorithm>

namespace platform {
namespace {
thread_local AsyncRuntime* current_runtime = nullptr;
}

AsyncRuntime::AsyncRuntime(std::size_t workers) {
  if (workers == 0) workers = std::max<std::size_t>(4, std::thread::hardware_concurrency());
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { worker_loop(); });
}

AsyncRuntime::~AsyncRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  // A worker parked in a task that never ends (a listener) cannot be joined;
  // the runtime lives as long as the process, so such workers are left behind.
  for (auto& t : threads_) t.detach();
}

void AsyncRuntime::spawn(Task task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  ready_.notify_one();
}

AsyncRuntime* AsyncRuntime::current() { return current_runtime; }

AsyncRuntime::ContextGuard::ContextGuard(AsyncRuntime* runtime) : previous(current_runtime) {
  current_runtime = runtime;
}
AsyncRuntime::ContextGuard::~ContextGuard() { current_runtime = previous; }

void AsyncRuntime::worker_loop() {
  current_runtime = this;
  for (;;) {
    Task task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace platform
