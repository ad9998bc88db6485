// Command line of the account-service stand-in.
#pragma once

#include "tools/account-service/context.h"

#include <optional>
#include <string>
#include <vector>

namespace account_service {

struct ParsedOptions {
  ServiceConfig config;
  bool help = false;
  std::string error;  // not empty: the command line was refused
};

ParsedOptions parse_options(const std::vector<std::string>& args);
const char* usage();

}  // namespace account_service
