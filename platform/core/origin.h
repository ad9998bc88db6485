// The origin of a URI, "scheme://host[:port]", the one form in which every
// part of the platform compares where a page or a request comes from.
//
// Scheme and host are lower-cased (hosts name the same place whatever their
// letter case, as WebKit and every URL parser read them), a port that is its
// scheme's default is left out ("https://a:443" is "https://a"), and a URI
// that carries user info has no origin at all: "app://user@localhost" is not
// "app://localhost" dressed differently, it is refused.
#pragma once

#include <string>

namespace platform {

// Empty when the URI does not parse, has no host, or carries user info.
std::string origin_of_uri(const std::string& uri);

}  // namespace platform
