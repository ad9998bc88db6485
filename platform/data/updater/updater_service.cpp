/*
 * Turns bridge calls into Updater::handle calls through worker_service.
 */
#include "platform/data/updater/updater_service.h"

namespace platform {

ServiceHandler updater_service(std::shared_ptr<Updater> updater, bridge::EventBus& events,
                               WorkRunner run) {
  // The handler keeps the updater alive, but the event bus must outlive the handler.
  return worker_service(std::move(run), [updater, events = &events](const bridge::Call& call,
                                                                     const bridge::Scope&) {
    return updater->handle(call.command, call.args.value(), event_sink(*events, call));
  });
}

}  // namespace platform
