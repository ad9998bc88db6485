// The string object in which text crosses from the host into the native
// tiler module: reference-counted, holding UTF-8 bytes. The host makes one
// just before a call and releases it when the call has returned; the module
// reads the text during the call and retains it if it keeps it longer.
#pragma once

#include <cstddef>
#include <string>

extern "C" {

typedef struct TilerString TilerString;

// A new string holding a copy of `length` bytes, with one reference.
TilerString* tiler_string_create(const char* utf8, size_t length);
void tiler_string_retain(TilerString* string);
// Drops one reference; the last one frees the string. Null is ignored.
void tiler_string_release(TilerString* string);
const char* tiler_string_bytes(const TilerString* string);
size_t tiler_string_length(const TilerString* string);

}

namespace vormix::tiler {

// The string's text as a native string; empty for null.
std::string nativeString(const TilerString* string);

}  // namespace vormix::tiler
