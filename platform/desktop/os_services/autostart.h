// Start at login through an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/<identifier>.desktop, whose Exec line runs the
// program with the given arguments, in the working directory given (the Path
// key: a session starts the entry there instead of in $HOME). "enable", "disable", "is_enabled" for a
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
  std::filesystem::path working_directory;  // none: the session's own ($HOME)
};

// The entry of `identifier` under the configuration directory `config_dir`.
AutostartEntry autostart_entry(const std::filesystem::path& config_dir, const std::string& identifier,
                               std::string name, std::string program, std::vector<std::string> args,
                               std::filesystem::path working_directory = {});

// One argument of an Exec line, quoted and escaped as the freedesktop
// desktop-entry standard asks (quoting rule, then the string-value escapes, then
// "%%" for a percent sign). Throws std::invalid_argument for text that an
// Exec line cannot carry (control characters).
std::string desktop_exec_argument(const std::string& arg);

// A value of the desktop-entry string type, escaped ("\\" for a backslash,
// "\s" for a leading blank). Throws std::invalid_argument for control characters.
std::string desktop_string_value(const std::string& text);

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
