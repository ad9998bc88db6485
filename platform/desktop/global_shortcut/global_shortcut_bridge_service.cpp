#include "platform/desktop/global_shortcut/global_shortcut_bridge_service.h"

#include <mutex>

namespace platform {
namespace {

// Opened once, on first use, so that a run without X fails only the calls.
class LazyService {
 public:
  explicit LazyService(std::string display_name) : display_name_(std::move(display_name)) {}
  GlobalShortcutService& get() {
    std::lock_guard lock(mutex_);
    if (!service_) service_ = std::make_unique<GlobalShortcutService>(display_name_);
    return *service_;
  }

 private:
  std::string display_name_;
  std::mutex mutex_;
  std::unique_ptr<GlobalShortcutService> service_;
};

}  // namespace

ServiceHandler global_shortcut_bridge_service(bridge::EventBus& events,
                                              std::string display_name) {
  auto lazy = std::make_shared<LazyService>(std::move(display_name));
  return [lazy, events = &events](const bridge::Call& call, const bridge::Scope&, const bridge::Responder& respond) {
    try {
      ShortcutHandler handler;
      if (EventSink sink = event_sink(*events, call)) {
        handler = [sink](const std::string& accelerator, const std::string& state) {
          sink({{"shortcut", accelerator}, {"state", state}});
        };
      }
      lazy->get().handle_async(call.command, call.args.value(), std::move(handler),
                               [respond](const nlohmann::json& result, const std::string& error) {
                                 if (error.empty()) respond.resolve(result);
                                 else respond.reject(error);
                               });
    } catch (const std::exception& e) {
      respond.reject(e.what());
    }
  };
}

}  // namespace platform
