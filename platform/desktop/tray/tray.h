// A tray icon with a menu (StatusNotifier through libayatana-appindicator,
// or an XEmbed status icon where the desktop has no StatusNotifier host).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/result.h"
#include "platform/desktop/image/rgba_image.h"

namespace platform {

struct TrayMenuEntry {
  enum class Kind { kItem, kSeparator, kQuit };
  Kind kind = Kind::kItem;
  std::string id;    // reported to the handler (items only)
  std::string text;  // label shown; the quit entry defaults to "Quit"
  bool enabled = true;

  static TrayMenuEntry item(std::string id, std::string text) {
    return {Kind::kItem, std::move(id), std::move(text), true};
  }
  static TrayMenuEntry separator() { return {Kind::kSeparator, {}, {}, true}; }
  static TrayMenuEntry quit(std::string text = "Quit") { return {Kind::kQuit, {}, std::move(text), true}; }
};

struct TrayDescriptor {
  std::string id;
  std::string tooltip;
  RgbaImage image;
  std::vector<TrayMenuEntry> menu;
  std::function<void(const std::string& id)> on_menu_event;  // main thread
  std::function<void()> on_quit;                              // the quit entry
};

class Tray {
 public:
  // The menu alone, its items wired to the descriptor's handlers. `tray`
  // must outlive the menu. Fails when an entry cannot be made.
  static Result<GtkMenu*> build_menu(const TrayDescriptor& tray);

  // Builds the menu and the icon and asks the tray host to show it. Fails
  // when the menu cannot be built; a tray host that is missing or refuses
  // the icon is not an error (`shown` tells).
  static Status create(TrayDescriptor descriptor, bool* shown = nullptr);
};

}  // namespace platform
