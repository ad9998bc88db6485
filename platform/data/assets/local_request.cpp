/*
 * Gives out a URI's path only when its origin ends in exactly "://localhost".
 */
#include "platform/data/assets/local_request.h"

#include <glib.h>

#include "platform/core/origin.h"

namespace platform {

std::optional<std::string> localhost_request_path(std::string_view uri) {
  const std::string text(uri);
  const std::string origin = origin_of_uri(text);
  const std::string::size_type sep = origin.find("://");
  // Comparing through to the end of the origin rejects anything after the host, so
  // "://localhost.test" fails.
  if (sep == std::string::npos || origin.compare(sep, std::string::npos, "://localhost") != 0) return std::nullopt;
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed) return std::nullopt;
  std::optional<std::string> path = std::string(g_uri_get_path(parsed));
  g_uri_unref(parsed);
  return path;
}

}  // namespace platform
