/*
 * Puts a page's text on the desktop clipboard through GTK. The handler checks command, type and
 * size before the clipboard is touched, and a failed check ends as the call's rejection.
 */
#include "platform/desktop/os_services/clipboard_commands.h"

#include <gtk/gtk.h>

#include "platform/bridge/call_arguments.h"

namespace platform {

void write_clipboard_text(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Null targets mean that every offered format may be stored; this has to precede the store
  // request, which covers only formats marked so.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  gtk_clipboard_store(clipboard);
}

void handle_clipboard(const bridge::Call& call, const bridge::Scope&, const bridge::Responder& respond) {
  try {
    if (call.command != "write_text")
      return respond.reject("unknown command `" + call.command + "` of the clipboard service");
    // Read with find, since args::text would refuse texts above its own 64 KiB limit.
    const nlohmann::json* text = args::find(call, "text");
    if (!text || !text->is_string()) throw args::ArgumentError(args::describe(call, "text", "expected a text"));
    const auto& value = text->get_ref<const std::string&>();
    if (value.size() > kMaxClipboardBytes) throw args::ArgumentError(args::describe(call, "text", "text too long"));
    write_clipboard_text(value);
    respond.resolve(nullptr);
  } catch (const std::exception& e) {
    respond.reject(e.what());
  }
}

}  // namespace platform
