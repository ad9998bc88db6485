// The stand-in server: routes, CORS, the request log, loopback only.
#pragma once

#include "tools/account-service/context.h"

#include <httplib.h>

#include <memory>

namespace account_service {

class AccountService {
 public:
  // Opens (or creates) the state file in config.data_dir; throws std::runtime_error.
  explicit AccountService(ServiceConfig config);

  // Binds 127.0.0.1 at the configured port; answers the port, or -1.
  // Also fills in the public origin when none was given.
  int bind();
  // Serves until stop(); false when serving could not start.
  bool run();
  void stop();

  const ServiceConfig& config() const { return ctx_.config; }

 private:
  void install_routes();

  std::unique_ptr<Store> store_;
  RequestLog log_;
  Context ctx_;
  httplib::Server server_;
};

}  // namespace account_service
