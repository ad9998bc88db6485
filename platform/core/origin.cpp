/*
 * Reduces a URI to a comparable origin string: GLib parses it, then scheme and host are
 * lower-cased and a port is added only where it differs from the scheme's default.
 */
#include "platform/core/origin.h"

#include <glib.h>

#include <string_view>

namespace platform {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  // No real port equals -1, so other schemes keep any port they name.
  return -1;
}

}  // namespace

std::string origin_of_uri(const std::string& uri) {
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return {};
  std::string origin;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  if (scheme && host && *host && !g_uri_get_userinfo(parsed)) {
    const std::string s = lower(scheme);
    origin = s + "://" + lower(host);
    if (int port = g_uri_get_port(parsed); port != -1 && port != default_port(s)) origin += ":" + std::to_string(port);
  }
  g_uri_unref(parsed);
  return origin;
}

}  // namespace platform
