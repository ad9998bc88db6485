#include "platform/data/shell_bridge/shell_bridge_service.h"

namespace platform {

ServiceHandler shell_bridge_service(std::shared_ptr<ShellBridge> shell,
                                    bridge::EventBus& events, WorkRunner run) {
  return [shell, events = &events, run](const bridge::Call& call, const bridge::Scope& scope,
                              const bridge::Responder& respond) {
    run([shell, events, call, scope, respond] {
      answer(respond, [&] {
        ShellEventSink sink;
        if (std::string name = event_name_of(call); !name.empty()) {
          sink = [events, name, label = call.origin.window_label](const nlohmann::json& e) {
            events->emit_to(label, name, e);
          };
        }
        return shell->handle(call.command, call.args.value(), ShellScope::of(scope), std::move(sink));
      });
    });
  };
}

}  // namespace platform
