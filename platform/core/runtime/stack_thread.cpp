/*
 * Starts a thread with the requested stack size, hands it the work through a small struct, and
 * joins it before returning.
 */
#include "platform/core/runtime/stack_thread.h"

#include <pthread.h>

#include <cstring>

namespace platform {
namespace {

// Points into the caller's frame, which stays valid because the caller joins the thread before it
// returns.
struct ThreadStart {
  const std::function<void()>* work;
  std::string name;
};

void* thread_main(void* arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  pthread_setname_np(pthread_self(), start->name.c_str());
  (*start->work)();
  return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(const std::string& name, std::size_t stack_bytes,
                                const std::function<void()>& work) {
  pthread_attr_t attr;
  // pthread calls return the error number itself and do not report through errno.
  if (int rc = pthread_attr_init(&attr); rc != 0) return Status::failure(std::strerror(rc));
  if (int rc = pthread_attr_setstacksize(&attr, stack_bytes); rc != 0) {
    pthread_attr_destroy(&attr);
    return Status::failure(std::strerror(rc));
  }
  // Linux refuses a longer name outright, and the thread would then keep its old one.
  ThreadStart start{&work, name.substr(0, 15)};
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, &thread_main, &start);
  pthread_attr_destroy(&attr);
  if (rc != 0) return Status::failure(std::strerror(rc));
  pthread_join(thread, nullptr);
  return Status::success();
}

}  // namespace platform
