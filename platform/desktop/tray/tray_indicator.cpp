/*
 * Derives a type from the library's indicator and puts its own status icon in the fallback hooks.
 * The icon is built from the indicator's theme path, icon name and title, and both click signals
 * lead to pop_up_menu, which asks the indicator for its menu at click time.
 */
#include "platform/desktop/tray/tray_indicator.h"

#include <string>

namespace platform {
namespace {

struct TrayIndicator {
  AppIndicator parent;
};

struct TrayIndicatorClass {
  AppIndicatorClass parent_class;
};

G_DEFINE_TYPE(TrayIndicator, tray_indicator, APP_INDICATOR_TYPE)

G_GNUC_BEGIN_IGNORE_DEPRECATIONS

// Either button pops the menu up beside the icon, as the library's own
// status icon does.
void pop_up_menu(GtkStatusIcon* icon, guint button, guint time, gpointer indicator) {
  GtkMenu* menu = app_indicator_get_menu(APP_INDICATOR(indicator));
  if (menu) gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
}

void on_activate(GtkStatusIcon* icon, gpointer indicator) {
  // "activate" carries no button or time, so it is passed on as button 1 with the time of the
  // current event.
  pop_up_menu(icon, 1, gtk_get_current_event_time(), indicator);
}

GtkStatusIcon* make_status_icon(AppIndicator* indicator) {
  const char* folder = app_indicator_get_icon_theme_path(indicator);
  const char* name = app_indicator_get_icon(indicator);
  // Must match the file write_icon saves: folder "/run/x/app-icon" and name "app-icon" give
  // "/run/x/app-icon/app-icon.png".
  const std::string file = std::string(folder ? folder : ".") + "/" + (name ? name : "") + ".png";
  GtkStatusIcon* icon = gtk_status_icon_new_from_file(file.c_str());
  if (const char* title = app_indicator_get_title(indicator)) {
    gtk_status_icon_set_title(icon, title);
    gtk_status_icon_set_tooltip_text(icon, title);
  }
  // The handlers get the indicator as plain data without a reference, so it has to stay alive
  // while the icon can be clicked.
  g_signal_connect(icon, "activate", G_CALLBACK(on_activate), indicator);
  g_signal_connect(icon, "popup-menu", G_CALLBACK(pop_up_menu), indicator);
  return icon;
}

void drop_status_icon(AppIndicator*, GtkStatusIcon* icon) {
  gtk_status_icon_set_visible(icon, FALSE);
  g_object_unref(icon);
}

G_GNUC_END_IGNORE_DEPRECATIONS

void tray_indicator_class_init(TrayIndicatorClass* klass) {
  auto* indicator = reinterpret_cast<AppIndicatorClass*>(klass);
  // Set on this type's own class structure, so plain AppIndicator objects keep the library's
  // hooks.
  indicator->fallback = make_status_icon;
  indicator->unfallback = drop_status_icon;
}

void tray_indicator_init(TrayIndicator*) {}

}  // namespace

AppIndicator* new_tray_indicator(const char* id, const char* icon_name, const char* icon_folder) {
  return APP_INDICATOR(g_object_new(tray_indicator_get_type(), "id", id, "category", "ApplicationStatus",
                                    "icon-name", icon_name, "icon-theme-path", icon_folder, nullptr));
}

}  // namespace platform
