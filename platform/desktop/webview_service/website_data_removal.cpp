/*
 * Clears the web-view store of named records outside one origin, in two asynchronous steps: fetch
 * the records, then remove the ones that do not belong. One heap-allocated Removal travels through
 * both callbacks as their user data and collects the names. Each path after the fetch ends in
 * finish, which reports and frees it.
 */
#include "platform/desktop/webview_service/website_data_removal.h"

#include <glib.h>

namespace platform {
namespace {

constexpr WebKitWebsiteDataTypes kEveryKind = WEBKIT_WEBSITE_DATA_ALL;

struct Removal {
  // Holds a reference of its own, so the manager outlives both steps even if the caller lets go of
  // it.
  WebKitWebsiteDataManager* manager;
  std::string keep_origin;
  std::function<void(std::vector<std::string>)> done;
  std::vector<std::string> names;
};

// Runs once per Removal, as the last use of it: the names are moved out to done, then the
// reference and the struct are released.
void finish(Removal* removal) {
  if (removal->done) removal->done(std::move(removal->names));
  g_object_unref(removal->manager);
  delete removal;
}

void on_removed(GObject* source, GAsyncResult* result, gpointer data) {
  auto* removal = static_cast<Removal*>(data);
  GError* error = nullptr;
  webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
  if (error) {
    // A failed removal reports no names, since the ones gathered were only meant to go.
    removal->names.clear();
    g_error_free(error);
  }
  finish(removal);
}

void on_fetched(GObject* source, GAsyncResult* result, gpointer data) {
  auto* removal = static_cast<Removal*>(data);
  GError* error = nullptr;
  GList* records = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
  // After a failed fetch the list is null, so the loop is skipped and the work ends below with no
  // names.
  if (error) g_error_free(error);
  GList* doomed = nullptr;
  for (GList* l = records; l; l = l->next) {
    auto* record = static_cast<WebKitWebsiteData*>(l->data);
    const char* name = webkit_website_data_get_name(record);
    // A record the store cannot name cannot be told apart from the kept
    // origin's own: it stays.
    if (!name || !*name || record_belongs_to(name, removal->keep_origin)) continue;
    removal->names.push_back(name);
    doomed = g_list_prepend(doomed, record);
  }
  if (!doomed) {
    g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
    return finish(removal);
  }
  webkit_website_data_manager_remove(removal->manager, kEveryKind, doomed, nullptr, on_removed, removal);
  // doomed only borrows its records from the fetched list, so just its links are freed here; the
  // records are released once, with the list that owns them.
  g_list_free(doomed);
  g_list_free_full(records, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
}

}  // namespace

bool record_belongs_to(const std::string& record_name, const std::string& origin) {
  GUri* uri = g_uri_parse(origin.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const std::string scheme = g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
  const std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  g_uri_unref(uri);
  if (scheme != "http" && scheme != "https") return false;
  // The store groups a site's hosts under its registrable name: the host
  // itself or a parent domain of it.
  if (record_name.empty() || host.empty()) return false;
  if (record_name == host) return true;
  // For host "app.example.org" (15 characters) the record "example.org" (11) matches the end, and
  // the character at 15 - 11 - 1 = 3 is a dot. "ample.org" matches the end too, but follows an "x"
  // and is refused.
  return host.size() > record_name.size() && host.compare(host.size() - record_name.size(), record_name.size(), record_name) == 0 &&
         host[host.size() - record_name.size() - 1] == '.';
}

void remove_website_data_except(WebKitWebsiteDataManager* manager, const std::string& keep_origin,
                                std::function<void(std::vector<std::string>)> done) {
  // Without a manager, done runs before this function returns, not later as in the other case.
  if (!manager) {
    if (done) done({});
    return;
  }
  auto* removal = new Removal{WEBKIT_WEBSITE_DATA_MANAGER(g_object_ref(manager)), keep_origin, std::move(done), {}};
  webkit_website_data_manager_fetch(manager, kEveryKind, nullptr, on_fetched, removal);
}

}  // namespace platform
