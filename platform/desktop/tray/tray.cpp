#include "platform/desktop/tray/tray.h"

#include "platform/desktop/image/pixbuf.h"
#include "platform/desktop/tray/tray_indicator.h"

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <memory>

namespace platform {
namespace {

struct ItemBinding {
  const TrayDescriptor* tray;
  std::string id;
};

void on_item_activated(GtkMenuItem*, gpointer data) {
  auto* binding = static_cast<ItemBinding*>(data);
  if (binding->tray->on_menu_event) binding->tray->on_menu_event(binding->id);
}

void on_quit_activated(GtkMenuItem*, gpointer data) {
  auto* tray = static_cast<const TrayDescriptor*>(data);
  if (tray->on_quit) tray->on_quit();
}

GtkWidget* make_entry(const TrayMenuEntry& entry, const TrayDescriptor* tray) {
  switch (entry.kind) {
    case TrayMenuEntry::Kind::kSeparator:
      return gtk_separator_menu_item_new();
    case TrayMenuEntry::Kind::kQuit: {
      GtkWidget* item = gtk_menu_item_new_with_label(entry.text.empty() ? "Quit" : entry.text.c_str());
      g_signal_connect(item, "activate", G_CALLBACK(on_quit_activated), const_cast<TrayDescriptor*>(tray));
      return item;
    }
    case TrayMenuEntry::Kind::kItem: {
      GtkWidget* item = gtk_menu_item_new_with_label(entry.text.c_str());
      gtk_widget_set_sensitive(item, entry.enabled);
      g_signal_connect_data(item, "activate", G_CALLBACK(on_item_activated), new ItemBinding{tray, entry.id},
                            [](gpointer data, GClosure*) { delete static_cast<ItemBinding*>(data); },
                            GConnectFlags(0));
      return item;
    }
  }
  return nullptr;
}

// The tray host reads the icon from a file: write the pixels into a folder
// of the user's runtime directory (private, emptied at logout), one per
// application, overwritten at each start. Returns the folder, or "".
std::string write_icon(const TrayDescriptor& tray, const std::string& name) {
  GdkPixbuf* pixbuf = pixbuf_from_rgba(tray.image);
  if (!pixbuf) return {};
  std::string folder = std::string(g_get_user_runtime_dir()) + "/" + name;
  GError* error = nullptr;
  const std::string file = folder + "/" + name + ".png";
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0 || !gdk_pixbuf_save(pixbuf, file.c_str(), "png", &error, nullptr))
    folder.clear();
  if (error) g_error_free(error);
  g_object_unref(pixbuf);
  return folder;
}

}  // namespace

Result<GtkMenu*> Tray::build_menu(const TrayDescriptor& tray) {
  GtkWidget* menu = gtk_menu_new();
  if (!menu) return Result<GtkMenu*>::failure("the tray menu cannot be made");
  for (const auto& entry : tray.menu) {
    GtkWidget* widget = make_entry(entry, &tray);
    if (!widget) {
      gtk_widget_destroy(menu);
      return Result<GtkMenu*>::failure("the tray menu entry `" + entry.id + "` cannot be made");
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), widget);
  }
  gtk_widget_show_all(menu);
  return GTK_MENU(menu);
}

Status Tray::create(TrayDescriptor descriptor, bool* shown) {
  if (shown) *shown = false;
  // The descriptor outlives this call: the menu's handlers refer to it for
  // as long as the icon exists, which is the life of the process.
  auto* tray = new TrayDescriptor(std::move(descriptor));
  const Result<GtkMenu*> built = build_menu(*tray);
  if (!built) {
    delete tray;
    return built.status();
  }
  GtkMenu* menu = built.value();

  const char* program = g_get_prgname();
  const std::string indicator_id = std::string(program ? program : "app") + "-" + tray->id;
  const std::string icon_name = indicator_id + "-icon";
  const std::string folder = write_icon(*tray, icon_name);
  if (folder.empty()) return Status::success();  // nothing to show; the menu exists, the icon does not
  AppIndicator* indicator = new_tray_indicator(indicator_id.c_str(), icon_name.c_str(), folder.c_str());
  if (!indicator) return Status::success();
  app_indicator_set_title(indicator, tray->tooltip.c_str());
  app_indicator_set_menu(indicator, menu);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  if (shown) *shown = true;
  return Status::success();
}

}  // namespace platform
