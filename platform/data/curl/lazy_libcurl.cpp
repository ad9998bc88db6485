// libcurl, loaded at its first call instead of at start.
//
// Linked the usual way, libcurl brings a dozen libraries with it (TLS,
// LDAP, RTMP, SSH, SASL) whose loading and set-up a start pays before the
// first window, while nothing asks for HTTP until later. So the program is
// not linked with it: these are the libcurl calls the program makes, each of
// which loads the library once (thread-safe) and calls the real function.
// Should the library fail to load, every call fails the way libcurl fails
// when it cannot start (no handle, CURLE_FAILED_INIT) and the reason is
// written to standard error once.
//
// The real functions are looked up in the loaded library only (it is loaded
// RTLD_LOCAL), and these are hidden: the program exports its symbols for GTK,
// and exported, they would stand in for libcurl's own when it calls them.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#define HIDDEN __attribute__((visibility("hidden")))

namespace {

constexpr const char* kLibrary = "libcurl.so.4";
constexpr const char* kNotLoaded = "libcurl could not be loaded";

void* library() {
  static void* handle = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) std::fprintf(stderr, "%s: %s\n", kNotLoaded, dlerror());
  });
  return handle;
}

template <typename Fn>
Fn* real(const char* name) {
  void* handle = library();
  return handle ? reinterpret_cast<Fn*>(dlsym(handle, name)) : nullptr;
}

}  // namespace

// One forwarding function per call the program makes: `fallback` is what
// the call gives when the library is not there (nothing, for a void call).
#define FORWARD(ret, name, params, args, fallback)       \
  extern "C" HIDDEN ret name params {                    \
    static auto* const fn = real<decltype(name)>(#name); \
    if (!fn) return fallback;                            \
    return fn args;                                      \
  }

FORWARD(CURLcode, curl_global_init, (long flags), (flags), CURLE_FAILED_INIT)
FORWARD(CURL*, curl_easy_init, (void), (), nullptr)
FORWARD(CURLcode, curl_easy_perform, (CURL* curl), (curl), CURLE_FAILED_INIT)
FORWARD(void, curl_easy_cleanup, (CURL* curl), (curl), )
FORWARD(const char*, curl_easy_strerror, (CURLcode code), (code), kNotLoaded)
FORWARD(char*, curl_easy_escape, (CURL* curl, const char* text, int length), (curl, text, length), nullptr)
FORWARD(struct curl_slist*, curl_slist_append, (struct curl_slist* list, const char* text), (list, text), nullptr)
FORWARD(void, curl_slist_free_all, (struct curl_slist* list), (list), )
FORWARD(void, curl_free, (void* pointer), (pointer), )
FORWARD(int, curl_strnequal, (const char* a, const char* b, size_t n), (a, b, n), 0)
FORWARD(CURLU*, curl_url, (void), (), nullptr)
FORWARD(CURLU*, curl_url_dup, (CURLU* url), (url), nullptr)
FORWARD(void, curl_url_cleanup, (CURLU* url), (url), )
FORWARD(CURLUcode, curl_url_set, (CURLU* url, CURLUPart part, const char* text, unsigned int flags),
        (url, part, text, flags), CURLUE_OUT_OF_MEMORY)
FORWARD(CURLUcode, curl_url_get, (CURLU* url, CURLUPart part, char** text, unsigned int flags),
        (url, part, text, flags), CURLUE_OUT_OF_MEMORY)
FORWARD(const char*, curl_url_strerror, (CURLUcode code), (code), kNotLoaded)

// The two calls with a variable argument pass on their one argument with the
// type the option's number range gives it, as libcurl reads it.
extern "C" HIDDEN CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  static auto* const fn = real<decltype(curl_easy_setopt)>("curl_easy_setopt");
  if (!fn) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = fn(curl, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    result = fn(curl, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    result = fn(curl, option, va_arg(args, void (*)()));
  } else if (option < CURLOPTTYPE_BLOB) {
    result = fn(curl, option, va_arg(args, curl_off_t));
  } else {
    result = fn(curl, option, va_arg(args, void*));
  }
  va_end(args);
  return result;
}

extern "C" HIDDEN CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  static auto* const fn = real<decltype(curl_easy_getinfo)>("curl_easy_getinfo");
  if (!fn) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);  // every query writes through one pointer
  va_end(args);
  return fn(curl, info, out);
}
