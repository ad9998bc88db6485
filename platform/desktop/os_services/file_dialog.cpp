/*
 * Shows a native open dialog for a page and answers the call later, when the user has chosen or
 * cancelled. Arguments are checked in full before the dialog is made, so bad input is rejected
 * without one appearing. The responder then waits inside a callback held by a heap object until
 * GTK emits the response signal, whose handler builds the answer, frees the object and runs the
 * callback. Cancelling resolves with null rather than rejecting.
 */
#include "platform/desktop/os_services/file_dialog.h"

#include "platform/bridge/call_arguments.h"

namespace platform {
namespace {

// Caps the filters and also the extensions of each, so one request makes at most 64 * 64 = 4096
// patterns.
constexpr std::size_t kMaxFilters = 64;

// Options may be nested under "options" or given directly as the call's arguments. The reference
// can point into the call and must not outlive it.
const nlohmann::json& options_object(const bridge::Call& call) {
  const nlohmann::json* nested = args::find(call, "options");
  if (!nested) return args::object_of(call);
  if (!nested->is_object()) throw args::ArgumentError(args::describe(call, "options", "expected an object"));
  return *nested;
}

// Looks in `o`, which may be the nested object, where args::flag would see only the top level.
bool bool_option(const bridge::Call& call, const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return false;
  if (!it->is_boolean()) throw args::ArgumentError(args::describe(call, key, "expected true or false"));
  return it->get<bool>();
}

// Absent and null both give an empty text, which open_file_dialog takes as not given for the title
// and the default path.
std::string text_option(const bridge::Call& call, const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return {};
  if (!it->is_string() || it->get_ref<const std::string&>().size() > args::kMaxTextBytes)
    throw args::ArgumentError(args::describe(call, key, "expected a text"));
  return it->get<std::string>();
}

// Carries one dialog's state from open_file_dialog to on_response, which deletes it and drops the
// dialog reference kept here.
struct Pending {
  GtkFileChooserNative* dialog;
  bool multiple;
  std::function<void(nlohmann::json)> done;
};

// A file without a local path gives null, returned as an empty text that on_response skips.
std::string path_of(GFile* file) {
  gchar* path = g_file_get_path(file);
  std::string out = path ? path : "";
  g_free(path);
  return out;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // Stays null when the user cancels. An accepted multiple choice is an array even for one file,
  // ["/a"], while a single choice is the bare text "/a".
  nlohmann::json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    auto paths = nlohmann::json::array();
    for (GSList* f = files; f; f = f->next) {
      const std::string path = path_of(G_FILE(f->data));
      if (!path.empty()) paths.push_back(path);
    }
    // The list and the reference on each file both belong to the caller.
    g_slist_free_full(files, g_object_unref);
    if (pending->multiple) answer = paths;
    else if (!paths.empty()) answer = paths.front();
  }
  // Moved out first because deleting `pending` would destroy it, and run last so that the dialog's
  // state is already released whatever the callback does.
  auto done = std::move(pending->done);
  g_object_unref(pending->dialog);
  delete pending;
  done(std::move(answer));
}

}  // namespace

FileDialogOptions file_dialog_options(const bridge::Call& call) {
  const nlohmann::json& o = options_object(call);
  FileDialogOptions out;
  out.directory = bool_option(call, o, "directory");
  out.multiple = bool_option(call, o, "multiple");
  out.title = text_option(call, o, "title");
  out.default_path = text_option(call, o, "defaultPath");
  auto filters = o.find("filters");
  if (filters == o.end() || filters->is_null()) return out;
  if (!filters->is_array() || filters->size() > kMaxFilters)
    throw args::ArgumentError(args::describe(call, "filters", "expected a list of filters"));
  for (const auto& f : *filters) {
    if (!f.is_object()) throw args::ArgumentError(args::describe(call, "filters", "expected a list of filters"));
    FileDialogOptions::Filter filter;
    filter.name = text_option(call, f, "name");
    auto ext = f.find("extensions");
    if (ext == f.end() || !ext->is_array() || ext->size() > kMaxFilters)
      throw args::ArgumentError(args::describe(call, "filters", "each filter needs a list of extensions"));
    for (const auto& e : *ext) {
      if (!e.is_string() || e.get_ref<const std::string&>().size() > 64)
        throw args::ArgumentError(args::describe(call, "filters", "an extension must be a short text"));
      filter.extensions.push_back(e.get<std::string>());
    }
    out.filters.push_back(std::move(filter));
  }
  return out;
}

void open_file_dialog(GtkWindow* parent, const FileDialogOptions& options, std::function<void(nlohmann::json)> done) {
  const GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(),
                                                             parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  // Keeps the choice to local files, whose paths on_response can return.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!options.default_path.empty()) {
    if (g_file_test(options.default_path.c_str(), G_FILE_TEST_IS_DIR))
      gtk_file_chooser_set_current_folder(chooser, options.default_path.c_str());
    else
      gtk_file_chooser_set_filename(chooser, options.default_path.c_str());
  }
  for (const auto& f : options.filters) {
    // Starts with a floating reference that the chooser takes over when the filter is added, so no
    // unref follows.
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // The page sends the bare extension: "png" becomes the pattern "*.png".
    for (const auto& e : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + e).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), parent != nullptr);
  // Owned by the response handler from here on; connected before the dialog is shown so that no
  // response is missed.
  auto* pending = new Pending{dialog, options.multiple, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void handle_file_dialog(const std::function<GtkWindow*(const std::string&)>& window_of, const bridge::Call& call,
                        const bridge::Scope&, const bridge::Responder& respond) {
  try {
    if (call.command != "open") return respond.reject("unknown command `" + call.command + "` of the dialog service");
    const FileDialogOptions options = file_dialog_options(call);
    // Without a window the dialog still opens, but with no parent and not modal.
    GtkWindow* parent = window_of ? window_of(call.origin.window_label) : nullptr;
    // Returns while the dialog is still open, so the lambda keeps its own copy of the responder.
    open_file_dialog(parent, options, [respond](nlohmann::json answer) { respond.resolve(std::move(answer)); });
  } catch (const std::exception& e) {
    respond.reject(e.what());
  }
}

}  // namespace platform
