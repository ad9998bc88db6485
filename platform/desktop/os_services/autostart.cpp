/*
 * Turns start at login on and off by writing, deleting and reading back one .desktop file, which
 * is the only state kept. The entry is rendered to text with its arguments escaped, then put in
 * place as a whole. Failures travel as exceptions and become the page's rejection in the command
 * handler.
 */
#include "platform/desktop/os_services/autostart.h"

#include "platform/core/file_replacement.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace platform {
namespace {

// Characters that oblige an Exec argument to be quoted.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// Replaced whole, so a session that starts meanwhile reads the old entry or
// the new one. Made as any new file of the user's is (the mask decides).
void write_entry(const std::filesystem::path& file, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) throw std::runtime_error("cannot create " + file.parent_path().string() + ": " + ec.message());
  if (!replace_file(file, text, {.mode = std::nullopt})) throw std::runtime_error("cannot write " + file.string());
}

void refuse_control_characters(const std::string& text, const std::string& what) {
  // Unsigned, because UTF-8 bytes from 0x80 up would be negative in a signed char and pass for
  // control characters.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) throw std::invalid_argument(what + " cannot hold control characters");
}

}  // namespace

AutostartEntry autostart_entry(const std::filesystem::path& config_dir, const std::string& identifier,
                               std::string name, std::string program, std::vector<std::string> args,
                               std::filesystem::path working_directory) {
  return {config_dir / "autostart" / (identifier + ".desktop"), std::move(name), std::move(program),
          std::move(args), std::move(working_directory)};
}

// Applies two layers, in the reverse of the order in which a reader undoes them. The argument a$b
// becomes "a\$b" by quoting and "a\\$b" by the string escape; 50% needs no quotes and becomes
// 50%%.
std::string desktop_exec_argument(const std::string& arg) {
  refuse_control_characters(arg, "an Exec argument");
  // An empty argument needs quotes too, or it would vanish from the command line.
  const bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
  // Quoting rule: inside double quotes, " ` $ and \ take a backslash.
  std::string quoted;
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
  }
  if (quote) quoted = "\"" + quoted + "\"";
  // The string-value escape applies on top (a backslash is written twice),
  // and a percent sign would start a field code.
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += "\\\\";
    else if (c == '%') out += "%%";
    else out += c;
  }
  return out;
}

std::string desktop_string_value(const std::string& text) {
  refuse_control_characters(text, "a desktop entry value");
  std::string out;
  for (char c : text) out += c == '\\' ? "\\\\" : std::string(1, c);
  // Blanks after the equals sign are ignored by readers, so the first one must be escaped to
  // survive; those behind it are then inside the value and stay as they are.
  if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
  return out;
}

std::string autostart_file_text(const AutostartEntry& entry) {
  // Never empty, since an empty program gives a pair of quotes, so front() below is valid. A
  // result without quotes holds no reserved character and can be wrapped as it stands.
  std::string exec = desktop_exec_argument(entry.program);
  // The program path is always quoted: a path never needs to be split.
  if (exec.front() != '"') exec = "\"" + exec + "\"";
  for (const auto& a : entry.args) exec += " " + desktop_exec_argument(a);
  std::string name;
  // A line break would end the Name value and start another line of the file, so it becomes a
  // blank.
  for (char c : entry.name) name += (c == '\n' || c == '\r') ? ' ' : c;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" + name + "\n"
         "Exec=" + exec + "\n" +
         (entry.working_directory.empty() ? "" : "Path=" + desktop_string_value(entry.working_directory) + "\n") +
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

void enable_autostart(const AutostartEntry& entry) {
  if (entry.program.empty()) throw std::runtime_error("the running program cannot be found");
  std::string text;
  // The text is complete before the file is touched, so an argument that cannot be written leaves
  // an existing entry alone. std::invalid_argument is no std::runtime_error, hence the translation
  // to the type callers expect.
  try {
    text = autostart_file_text(entry);
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(e.what());
  }
  write_entry(entry.file, text);
}

void disable_autostart(const AutostartEntry& entry) {
  std::error_code ec;
  // Removing a file that does not exist sets no error, so disabling twice succeeds.
  std::filesystem::remove(entry.file, ec);
  if (ec) throw std::runtime_error("cannot remove " + entry.file.string() + ": " + ec.message());
}

bool autostart_enabled(const AutostartEntry& entry) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(entry.file, ec)) return false;
  GKeyFile* file = g_key_file_new();
  bool enabled = false;
  // A file that cannot be read or parsed leaves `enabled` false.
  if (g_key_file_load_from_file(file, entry.file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    GError* error = nullptr;
    // A missing Hidden key reads as FALSE and also sets an error. The value is usable, but the
    // error must be cleared before the next call can take the same pointer.
    const bool hidden = g_key_file_get_boolean(file, "Desktop Entry", "Hidden", &error);
    g_clear_error(&error);
    gboolean gnome = g_key_file_get_boolean(file, "Desktop Entry", "X-GNOME-Autostart-enabled", &error);
    // FALSE alone cannot tell an absent key from a disabled entry; the error does. A value that is
    // no boolean also lands here and counts as enabled.
    if (error) {
      gnome = TRUE;  // absent: enabled
      g_clear_error(&error);
    }
    enabled = !hidden && gnome;
  }
  g_key_file_free(file);
  return enabled;
}

void handle_autostart(const AutostartEntry& entry, const bridge::Call& call, const bridge::Scope&,
                      const bridge::Responder& respond) {
  try {
    if (call.command == "enable") {
      enable_autostart(entry);
      return respond.resolve(nullptr);
    }
    if (call.command == "disable") {
      disable_autostart(entry);
      return respond.resolve(nullptr);
    }
    if (call.command == "is_enabled") return respond.resolve(autostart_enabled(entry));
    respond.reject("unknown command `" + call.command + "` of the start-at-login service");
  } catch (const std::exception& e) {
    respond.reject(e.what());
  }
}

}  // namespace platform
