// Command line of the account-service stand-in.
#pragma once

#include "platform/core/result.h"
#include "tools/account-service/context.h"

#include <optional>
#include <string>
#include <vector>

namespace account_service {

struct Options {
  ServiceConfig config;
  bool help = false;
};

// The options, or why the command line is refused.
platform::Result<Options> parse_options(const std::vector<std::string>& args);
const char* usage();

}  // namespace account_service
