// SHA-384 digests of migration scripts, with GLib's checksums: OpenSSL's
// would load its providers and configuration at every start, a few MB of
// memory for one digest of a few kB (libsodium has no SHA-384).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace vormix::database {

using Checksum = std::array<unsigned char, 48>;

// The SHA-384 digest of the exact bytes of `text`.
Checksum sha384(std::string_view text);
// Lower-case hexadecimal, two digits per byte.
std::string to_hex(const unsigned char* bytes, std::size_t size);
inline std::string to_hex(const Checksum& sum) { return to_hex(sum.data(), sum.size()); }

}  // namespace vormix::database
