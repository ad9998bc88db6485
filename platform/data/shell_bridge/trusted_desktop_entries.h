// Where a desktop entry may be launched from: the XDG applications folders
// ($XDG_DATA_HOME/applications and each $XDG_DATA_DIRS/*/applications) and
// the folders below them, the places the desktop itself takes entries from.
// An entry anywhere else (a download, /tmp) runs whatever its author wrote.
#pragma once

#include <string>

namespace platform {

// Whether `path` names a desktop entry: a ".desktop" name (any letter case),
// or a local file whose content is one. `path` is an absolute path.
bool is_desktop_entry(const std::string& path);

// Whether the folder holding `path` is, once its links and ".." are
// resolved, an applications folder or lies below one.
bool in_applications_folder(const std::string& path);

}  // namespace platform
