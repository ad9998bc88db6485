// What every route of the stand-in shares: its settings, its store and the
// request log.
#pragma once

#include "tools/account-service/request_log.h"
#include "tools/account-service/secrets.h"
#include "tools/account-service/store.h"

#include <filesystem>
#include <string>
#include <vector>

namespace account_service {

struct ServiceConfig {
  int port = 3000;                           // 0: any free port
  std::filesystem::path data_dir;            // holds account-service.sqlite
  std::string origin;                        // public origin; "" = http://localhost:<port>
  std::vector<std::string> allowed_origins;  // page origins whose own fetch may read answers
  std::filesystem::path releases_dir;        // "" = never an update
  PasswordHashing password_hashing = PasswordHashing::interactive;
};

struct Context {
  ServiceConfig config;
  Store& store;
  RequestLog& log;
  std::string mock_token;  // token of the `vormix_mock` app's method of kind "token"
};

}  // namespace account_service
