#include "platform/data/updater/updater_service.h"

namespace platform {

ServiceHandler updater_service(std::shared_ptr<Updater> updater, bridge::EventBus& events,
                               WorkRunner run) {
  return [updater, events = &events, run](const bridge::Call& call, const bridge::Scope&,
                                const bridge::Responder& respond) {
    run([updater, events, call, respond] {
      answer(respond, [&] {
        UpdaterEventSink sink;
        if (std::string name = event_name_of(call); !name.empty()) {
          sink = [events, name, label = call.origin.window_label](const nlohmann::json& e) {
            events->emit_to(label, name, e);
          };
        }
        return updater->handle(call.command, call.args.value(), sink);
      });
    });
  };
}

}  // namespace platform
