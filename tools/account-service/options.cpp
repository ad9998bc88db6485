/*
 * Turns the command line into the service's configuration, or into a message that says why it was
 * refused. Arguments are read from left to right in pairs of option and value, apart from the help
 * flags, which stand alone. The first problem ends the parsing, and defaults that depend on what
 * was given are filled in after the last pair.
 */
#include "tools/account-service/options.h"

#include <cstdlib>

namespace account_service {

const char* usage() {
  return "usage: account-service [--port N] [--data DIR] [--origin URL] [--allow-origin ORIGIN]...\n"
         "                       [--releases DIR] [--password-hashing interactive|minimal]\n"
         "  --port N               port on 127.0.0.1 (default 3000; 0 picks a free one)\n"
         "  --data DIR             folder of account-service.sqlite (default: the current folder)\n"
         "  --origin URL           origin that pages use to reach this server\n"
         "                         (default http://localhost:<port>)\n"
         "  --allow-origin ORIGIN  page origin whose own fetch may read the answers\n"
         "                         (default vormix://localhost; may be given more than once)\n"
         "  --releases DIR         folder with release.json and release files (default: no updates)\n"
         "  --password-hashing C   cost of storing a password: interactive (default) or minimal,\n"
         "                         for test runs whose accounts are throwaway\n";
}

namespace {

std::optional<int> parse_port(const std::string& text) {
  // Five digits at most keep the number well inside an int, so `atoi` cannot overflow: "99999" is
  // converted and then refused by the range check, while "00080" gives 80.
  if (text.empty() || text.size() > 5) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int port = std::atoi(text.c_str());
  if (port > 65535) return std::nullopt;
  return port;
}

}  // namespace

platform::Result<Options> parse_options(const std::vector<std::string>& args) {
  using Refused = platform::Result<Options>;
  Options out;
  out.config.data_dir = ".";
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      // Help ends the parsing at once, so later arguments are not checked, though a mistake before
      // it has already been refused.
      out.help = true;
      return out;
    }
    // Every option from here on takes a value. The name has not been looked at yet, so the message
    // has to cover both causes.
    if (i + 1 >= args.size()) return Refused::failure("unknown option or missing value: " + arg);
    const std::string& value = args[++i];
    if (arg == "--port") {
      auto port = parse_port(value);
      if (!port) return Refused::failure("--port needs a number from 0 to 65535");
      out.config.port = *port;
    } else if (arg == "--data") {
      out.config.data_dir = value;
    } else if (arg == "--origin") {
      // Paths are appended to it, so it keeps no trailing slash.
      out.config.origin = value.substr(0, value.find_last_not_of('/') + 1);
      if (out.config.origin.empty()) return Refused::failure("--origin needs a URL such as http://localhost:3000");
    } else if (arg == "--allow-origin") {
      out.config.allowed_origins.push_back(value);
    } else if (arg == "--releases") {
      out.config.releases_dir = value;
    } else if (arg == "--password-hashing") {
      if (value != "interactive" && value != "minimal") {
        return Refused::failure("--password-hashing needs interactive or minimal");
      }
      out.config.password_hashing = value == "minimal" ? PasswordHashing::minimal : PasswordHashing::interactive;
    } else {
      return Refused::failure("unknown option: " + arg);
    }
  }
  // The default applies only when no origin was named; a single --allow-origin replaces it rather
  // than adding to it.
  if (out.config.allowed_origins.empty()) out.config.allowed_origins.push_back("vormix://localhost");
  return out;
}

}  // namespace account_service
