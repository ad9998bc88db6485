#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <string>

#include "tools/mdfind/sources.h"

namespace mdfind {

std::vector<Item> find_desktop_entries() {
  std::vector<Item> found;
  // GIO reads the applications folders of $XDG_DATA_HOME and $XDG_DATA_DIRS,
  // lets an entry of an earlier folder hide one of the same id in a later
  // one, and picks the Name that matches the user's language.
  GList* all = g_app_info_get_all();
  for (GList* l = all; l; l = l->next) {
    if (!G_IS_DESKTOP_APP_INFO(l->data)) continue;
    GDesktopAppInfo* info = G_DESKTOP_APP_INFO(l->data);
    if (g_desktop_app_info_get_is_hidden(info) || g_desktop_app_info_get_nodisplay(info)) continue;
    const char* file = g_desktop_app_info_get_filename(info);
    const char* name = g_app_info_get_name(G_APP_INFO(info));
    if (!file || !name || std::string(file).find('\n') != std::string::npos) continue;
    found.push_back({file, name, kDesktopEntryContentType});
  }
  g_list_free_full(all, g_object_unref);
  std::sort(found.begin(), found.end(), [](const Item& a, const Item& b) { return a.path < b.path; });
  return found;
}

}  // namespace mdfind
