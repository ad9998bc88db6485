// The one answer a host command sends back to the calling page: a result that
// fulfils the page's promise, or a rejection value that rejects it.
#pragma once

#include <nlohmann/json.hpp>

namespace vormix {

struct CommandAnswer {
  bool ok = true;
  nlohmann::json value;  // the result, or the rejection value

  static CommandAnswer result(nlohmann::json v) { return {true, std::move(v)}; }
  static CommandAnswer rejection(nlohmann::json v) { return {false, std::move(v)}; }
};

}  // namespace vormix
