#include "platform/data/assets/local_request.h"

#include <glib.h>

namespace platform {

std::optional<std::string> localhost_request_path(std::string_view uri) {
  const std::string text(uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed) return std::nullopt;
  const char* host = g_uri_get_host(parsed);
  const bool local = host && g_ascii_strcasecmp(host, "localhost") == 0 && !g_uri_get_userinfo(parsed) &&
                     g_uri_get_port(parsed) == -1;
  std::optional<std::string> path;
  if (local) path = g_uri_get_path(parsed);
  g_uri_unref(parsed);
  return path;
}

}  // namespace platform
