// Opens a path or URL with the system through GIO. What may be opened
// depends on where the target comes from:
//
// - data from elsewhere (the default): web and mail links only ("https:",
//   "http:", "mailto:"). A link of any other scheme can reach a file share
//   with the user's credentials ("smb:"), a local file, or some
//   application's own URL scheme; it is refused, naming its scheme.
// - the user's own target: any URL goes to its default handler, but a local
//   file (a path or a "file:" URL) is only ever launched as an application:
//   a desktop entry in an XDG applications folder (see
//   trusted_desktop_entries.h), nowhere else and no other kind of file.
//
// Either way the target must also fully match the open pattern (a regular
// expression; ".*" admits any text of one line).
#pragma once

#include <string>

namespace platform {

enum class OpenSource {
  kElsewhere,  // data that came from outside the user's own hands
  kUser,       // a target the user wrote or chose
};

// The schemes a target from elsewhere may have.
inline constexpr const char* kLinkSchemes[] = {"https", "http", "mailto"};

// Throws ShellBridgeError when the target does not match, is refused for its
// source, is neither an absolute path nor a URL, is a local file other than
// a desktop entry in an applications folder, or GIO cannot launch it.
void open_with_system(const std::string& target, const std::string& pattern,
                      OpenSource source = OpenSource::kElsewhere);

}  // namespace platform
