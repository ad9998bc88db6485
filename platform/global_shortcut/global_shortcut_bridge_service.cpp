/*
 * Makes a bridge handler that passes each call to the runner, where the shared shortcut service
 * carries it out. The returned handler and the work it starts share ownership of that service and
 * of the event bus.
 */
#include "platform/global_shortcut/global_shortcut_bridge_service.h"

#include <mutex>

namespace platform {
namespace {

// Opened once, on first use, so that a run without X fails only the calls.
class LazyService {
 public:
  GlobalShortcutService& get() {
    // Two calls may arrive here together, and the lock lets one of them create the service. If its
    // construction throws, the pointer stays empty and the next call tries again.
    std::lock_guard lock(mutex_);
    if (!service_) service_ = std::make_unique<GlobalShortcutService>();
    return *service_;
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<GlobalShortcutService> service_;
};

}  // namespace

ServiceHandler global_shortcut_bridge_service(std::shared_ptr<bridge::EventBus> events, WorkRunner run) {
  auto lazy = std::make_shared<LazyService>();
  return [lazy, events, run](const bridge::Call& call, const bridge::Scope&,
                             const bridge::Responder& respond) {
    // The call and the responder are copied because the work may run after this handler has
    // returned.
    run([lazy, events, call, respond] {
      answer(respond, [&] {
        ShortcutHandler handler;
        if (std::string name = event_name_of(call); !name.empty() && events) {
          // Without an event name or a bus the handler stays empty. Otherwise presses go to the
          // window that made the call.
          handler = [events, name, label = call.origin.window_label](const std::string& accelerator,
                                                                     const std::string& state) {
            events->emit_to(label, name, {{"shortcut", accelerator}, {"state", state}});
          };
        }
        return lazy->get().handle(call.command, call.args.value(), std::move(handler));
      });
    });
  };
}

}  // namespace platform
