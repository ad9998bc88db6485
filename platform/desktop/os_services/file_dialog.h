// The file-open dialog for a page: "open" with the options (directly or
// under "options") "directory" (choose folders), "multiple" (several),
// "title", "defaultPath" and "filters" ([{"name", "extensions": [...]}]).
// Answers the chosen path, a list of paths when "multiple" is set, or null
// when the user cancels. The dialog is the desktop's own
// (GtkFileChooserNative), over the asking page's window. Main thread.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bridge/call.h"
#include "platform/bridge/permissions.h"
#include "platform/bridge/reply.h"

namespace platform {

struct FileDialogOptions {
  bool directory = false;
  bool multiple = false;
  std::string title;
  std::string default_path;
  struct Filter {
    std::string name;
    std::vector<std::string> extensions;
  };
  std::vector<Filter> filters;
};

// Throws args::ArgumentError for a malformed option.
FileDialogOptions file_dialog_options(const bridge::Call& call);

// Shows the dialog and returns at once; `done` gets the answer (a path, a
// list of paths, or null) when the user closes it.
void open_file_dialog(GtkWindow* parent, const FileDialogOptions& options, std::function<void(nlohmann::json)> done);

// `window_of` gives the window of a label (nullptr when there is none).
void handle_file_dialog(const std::function<GtkWindow*(const std::string&)>& window_of, const bridge::Call& call,
                        const bridge::Scope& scope, const bridge::Responder& respond);

}  // namespace platform
