/*
 * Turns a second launch's arguments and working directory into one console line and prints it; the
 * running instance does nothing else with them here.
 */
#include <iostream>

#include "platform/desktop/app/app_handle.h"
#include "src/commands/log_frontend.h"
#include "src/startup/run.h"

namespace vormix {

std::string single_instance_line(const std::string& package_name, const std::vector<std::string>& args,
                                 const std::string& cwd) {
  std::string line = "Single instance: " + package_name + ", [";
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The separator goes before each argument but the first: two arguments give one comma, and an
    // empty list gives [].
    if (i) line += ", ";
    line += quote_for_log(args[i]);
  }
  line += "], " + cwd;
  return line;
}

void on_second_instance(platform::AppHandle app, const std::vector<std::string>& args, const std::string& cwd) {
  // One write per line, so lines from several hand-overs never interleave.
  std::cout << single_instance_line(app.package_info().name, args, cwd) + "\n" << std::flush;
}

}  // namespace vormix
