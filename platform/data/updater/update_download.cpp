/*
 * Runs one blocking libcurl GET and gathers the body in memory. The transfer state lives on the
 * stack of the download call, and libcurl passes it to the write callback, which reports progress,
 * enforces the size limit and appends. An HTTP error status comes back as a result, while a failed
 * transfer throws.
 */
#include "platform/data/updater/update_download.h"

#include "platform/data/updater/minisign.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace platform {
namespace {

struct Transfer {
  std::size_t max_bytes;
  const DownloadProgress* progress;
  DownloadResult* result;
  CURL* curl;
  bool too_large = false;
  bool announced = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // The length is known only after the headers, so the start is announced with the first chunk.
  if (!t->announced) {
    t->announced = true;
    curl_off_t length = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // curl gives -1 for an unknown length; it is passed on as 0.
    if (t->progress->started) t->progress->started(length > 0 ? static_cast<size_t>(length) : 0);
  }
  if (t->result->body.size() + n > t->max_bytes) {
    t->too_large = true;
    // Taking fewer bytes than were offered makes curl abort the transfer.
    return 0;
  }
  t->result->body.append(data, n);
  if (t->progress->chunk) t->progress->chunk(n);
  return n;
}

}  // namespace

DownloadResult download(const std::string& url, std::size_t max_bytes, const DownloadProgress& progress) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) throw UpdaterError("out of memory");
  CURL* c = curl.get();
  DownloadResult result;
  Transfer t{max_bytes, &progress, &result, c};
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps curl from using signals for timeouts, which does not suit a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled transfer (under 1 byte/s for a minute) is given up.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  CURLcode rc = curl_easy_perform(c);
  // Tested before rc, because the abort also sets a write error there, whose message would hide
  // the cause.
  if (t.too_large)
    throw UpdaterError("the download from " + url + " is larger than " + std::to_string(max_bytes) + " bytes");
  if (rc != CURLE_OK)
    throw UpdaterError("download from " + url + " failed: " + (error[0] ? error : curl_easy_strerror(rc)));
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  return result;
}

}  // namespace platform
