#include "src/tray/tray.h"


#include "platform/desktop/image/png.h"
#include "platform/desktop/tray/tray.h"
#include "platform/desktop/window/window_manager.h"

namespace vormix {
namespace {

constexpr const char* kTrayImage = "./icons/tray_icon.png";

void toggle_palette(platform::AppHandle app) {
  platform::Window* palette = app.windows().get("palette");
  if (!palette) return;
  // Visibility alone decides: a visible palette without the focus is hidden.
  if (palette->is_visible()) {
    palette->hide();
  } else {
    palette->show();
    palette->set_focus();
  }
}

// The configured main window's page, title and close (hidden, like the
// first one: its page holds the shortcuts) at 1040 x 640; every other
// property is the default, no minimum size and no position among them.
platform::WindowDescriptor fresh_main(const platform::WindowDescriptor& configured) {
  platform::WindowDescriptor d;
  d.label = configured.label;
  d.url = configured.url;
  d.title = configured.title;
  d.hide_on_close = configured.hide_on_close;
  d.width = 1040;
  d.height = 640;
  return d;
}

void open_main(platform::AppHandle app) {
  platform::Window* main = app.windows().get("main");
  if (main && !main->closed_by_user()) {
    main->show();
    main->set_focus();
    return;
  }
  // The user closed it. Its page ran on, hidden, to keep the global
  // shortcuts answering; a fresh window takes its place, and its page binds
  // them anew once signed in.
  if (main) main->close();
  for (const platform::WindowDescriptor& configured : app.configured_windows())
    if (configured.label == "main") app.windows().create(fresh_main(configured));
}

}  // namespace

std::vector<platform::TrayMenuEntry> tray_menu_entries() {
  return {
      platform::TrayMenuEntry::item("open-cli", "Toggle Command Palette"),
      platform::TrayMenuEntry::separator(),
      platform::TrayMenuEntry::item("open-main", "Open Vormix"),
      platform::TrayMenuEntry::quit(),
  };
}

platform::Status create_tray(platform::AppHandle app) {
  platform::TrayDescriptor tray;
  auto image = platform::load_png_file(kTrayImage);
  if (!image) return platform::Status::failure("failed to load icon: " + image.message());
  tray.image = std::move(image.value());
  tray.id = "tray";
  tray.tooltip = "Vormix";
  tray.menu = tray_menu_entries();
  tray.on_menu_event = [app](const std::string& id) { handle_tray_menu_event(app, id); };
  tray.on_quit = [app] { app.exit(0); };
  return platform::Tray::create(std::move(tray));
}

void handle_tray_menu_event(platform::AppHandle app, const std::string& id) {
  if (id == "open-cli") {
    toggle_palette(app);
  } else if (id == "open-main") {
    open_main(app);
  }
}

}  // namespace vormix
