// Removing what sites stored in the shared web-view data store (cookies,
// local and session storage, databases, caches and every other kind the web
// view keeps), for every site but one.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

// The data store's record names that belong to `origin`. The store names
// its records after the site of web origins (http, https), and lists no
// record for an origin of another scheme, whose data therefore never comes
// up for removal. A record without a name is never removed.
bool record_belongs_to(const std::string& record_name, const std::string& origin);

// Starts the removal and returns at once; the work finishes in the
// background. `done`, if given, runs on the main thread afterwards with the
// names of the records removed (empty when the store could not be read).
void remove_website_data_except(WebKitWebsiteDataManager* manager, const std::string& keep_origin,
                                std::function<void(std::vector<std::string> removed)> done = {});

}  // namespace platform
