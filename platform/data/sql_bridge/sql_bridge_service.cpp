#include "platform/data/sql_bridge/sql_bridge_service.h"

namespace platform {

ServiceHandler sql_bridge_service(std::shared_ptr<SqlBridge> sql, WorkRunner run) {
  return [sql, run](const bridge::Call& call, const bridge::Scope&, const bridge::Responder& respond) {
    run([sql, call, respond] {
      answer(respond, [&] { return nlohmann::json(sql->handle(call.command, call.args.value())); });
    });
  };
}

}  // namespace platform
