/*
 * Implements a reference-counted text object behind a C interface. Creation gives one reference,
 * the release that drops the last one deletes the object, and the reading functions treat null as
 * empty text.
 */
#include "src/tiler/bridge_string.h"

#include <atomic>
#include <new>

struct TilerString {
  std::atomic<size_t> references{1};
  std::string text;
};

extern "C" {

TilerString* tiler_string_create(const char* utf8, size_t length) {
  auto* string = new (std::nothrow) TilerString;
  if (!string) return nullptr;
  if (utf8 && length) string->text.assign(utf8, length);
  return string;
}

void tiler_string_retain(TilerString* string) {
  if (string) string->references.fetch_add(1, std::memory_order_relaxed);
}

void tiler_string_release(TilerString* string) {
  // fetch_sub returns the count before the drop, so 1 marks the last reference: after create and
  // one retain, the two releases see 2, then 1.
  if (string && string->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete string;
}

const char* tiler_string_bytes(const TilerString* string) { return string ? string->text.data() : ""; }

size_t tiler_string_length(const TilerString* string) { return string ? string->text.size() : 0; }

}

namespace vormix::tiler {

std::string nativeString(const TilerString* string) {
  // The explicit length keeps zero bytes inside the text.
  return std::string(tiler_string_bytes(string), tiler_string_length(string));
}

}  // namespace vormix::tiler
