// Start at login through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop, whose Exec line runs the
// program with the given arguments. "enable", "disable", "is_enabled" for a
// page. Any thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/bridge/call.h"
#include "platform/bridge/permissions.h"
#include "platform/bridge/reply.h"

namespace platform {

struct AutostartEntry {
  std::filesystem::path file;  // the .desktop file
  std::string name;            // shown by session settings
  std::string program;         // absolute path of the executable
  std::vector<std::string> args;
};

// The entry of `identifier` under the configuration directory `config_dir`.
AutostartEntry autostart_entry(const std::filesystem::path& config_dir, const std::string& identifier,
                               std::string name, std::string program, std::vector<std::string> args);

// One argument of an Exec line, quoted and escaped as the freedesktop
// desktop-entry standard asks (quoting rule, then the string-value escapes, then
// "%%" for a percent sign). Throws std::invalid_argument for text that an
// Exec line cannot carry (control characters).
std::string desktop_exec_argument(const std::string& arg);

// The text of the .desktop file.
std::string autostart_file_text(const AutostartEntry& entry);

// Each throws std::runtime_error with the reason when the file cannot be
// written or removed.
void enable_autostart(const AutostartEntry& entry);
void disable_autostart(const AutostartEntry& entry);
// The file exists and is not marked hidden or disabled.
bool autostart_enabled(const AutostartEntry& entry);

void handle_autostart(const AutostartEntry& entry, const bridge::Call& call, const bridge::Scope& scope,
                      const bridge::Responder& respond);

}  // namespace platform
