/*
 * Answers custom-scheme requests by running a handler on a thread pool. on_request starts, queues
 * or refuses a request; start fills a Job, work runs the handler on a worker, and answer, back on
 * the main loop, builds the WebKit response. A slot taken in start is returned in finished, which
 * then starts waiting requests. The counter and the queue are changed only on the main thread and
 * therefore have no lock.
 */
#include "platform/desktop/webview/scheme_server.h"

#include <libsoup/soup.h>

#include <utility>

#include "platform/desktop/webview/file_slice_stream.h"
#include "platform/desktop/webview/web_view_host.h"

namespace platform {

// Passed from start to work to answer, which deletes it, so one thread at a time uses it. The
// server is a plain pointer and must outlive its jobs.
struct SchemeServer::Job {
  SchemeServer* server;
  WebKitURISchemeRequest* request;  // referenced
  UriSchemeRequest in;
  UriSchemeResponse out;
};

namespace {

HeaderList request_headers(WebKitURISchemeRequest* request) {
  HeaderList headers;
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, h);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) headers.emplace_back(name, value);
  }
  return headers;
}

// The response's body as a stream WebKit reads, and its length.
std::pair<GInputStream*, gint64> body_stream(UriSchemeResponse& response, std::function<void()> on_sent) {
  if (response.file) {
    // Read before the file is moved into the stream, which leaves response.file empty. A file
    // takes precedence over a body text.
    const auto length = static_cast<gint64>(response.file->length());
    return {file_slice_stream_new(std::move(response.file), std::move(on_sent)), length};
  }
  // Moved to the heap so the bytes need no copy; the GBytes deletes the string when its last
  // reference goes.
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer b) { delete static_cast<std::string*>(b); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  g_bytes_unref(bytes);
  // For a body in memory this runs at once, before WebKit has read the stream, so its slot covers
  // the handler's work and not the sending.
  on_sent();
  return {stream, length};
}

void finish(WebKitURISchemeRequest* request, UriSchemeResponse response, std::function<void()> on_sent) {
  auto [stream, length] = body_stream(response, std::move(on_sent));
  WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(r, static_cast<guint>(response.status),
                                        soup_status_get_phrase(static_cast<guint>(response.status)));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : response.headers) {
    // The type goes through WebKit's own setter and is also kept among the headers below.
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
      webkit_uri_scheme_response_set_content_type(r, value.c_str());
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(r, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, r);
  g_object_unref(r);
  g_object_unref(stream);
}

}  // namespace

SchemeServer::SchemeServer(std::string scheme, UriSchemeHandler handler)
    : scheme_(std::move(scheme)), handler_(std::move(handler)) {
  pool_ = g_thread_pool_new(&SchemeServer::work, this, kWorkers, FALSE, nullptr);
}

void SchemeServer::on_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* server = static_cast<SchemeServer*>(self);
  // Keeps the request alive while it waits or is worked on; answer, or the refusal below, drops
  // this reference.
  g_object_ref(request);
  if (server->in_flight_ < kMaxInFlight) return server->start(request);
  if (server->waiting_.size() < kMaxWaiting) return server->waiting_.push_back(request);
  // The callback is empty because a refused request took no slot; giving one back would make
  // in_flight_ too low.
  finish(request, UriSchemeResponse{503, {{"Content-Type", "text/plain"}}, "", nullptr}, [] {});
  g_object_unref(request);
}

void SchemeServer::start(WebKitURISchemeRequest* request) {
  ++in_flight_;
  auto* job = new Job{this, request, {}, {}};
  // All that the handler needs is copied out of WebKit here, on the main thread, so that workers
  // never touch WebKit objects.
  job->in.uri = webkit_uri_scheme_request_get_uri(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  job->in.method = method ? method : "GET";
  job->in.headers = request_headers(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  job->in.view_label = WebViewHost::label_of(view);
  job->in.view_origin = WebViewHost::origin_of(view);
  g_thread_pool_push(pool_, job, nullptr);
}

void SchemeServer::work(gpointer data, gpointer) {
  auto* job = static_cast<Job*>(data);
  try {
    // Several workers may be in here at once, so the handler must bear concurrent calls.
    job->out = job->server->handler_(job->in);
  } catch (const std::exception& e) {
    // A handler fault must not take the process down with it.
    job->out = UriSchemeResponse{500, {{"Content-Type", "text/plain"}}, e.what(), nullptr};
  }
  // From here the main loop owns the job and may already have deleted it, so nothing may use it
  // after this call.
  g_idle_add_full(G_PRIORITY_DEFAULT, &SchemeServer::answer, job, nullptr);
}

gboolean SchemeServer::answer(gpointer data) {
  auto* job = static_cast<Job*>(data);
  SchemeServer* server = job->server;
  // The slot is given back once the body has been sent (or dropped), on the
  // main thread whichever thread lets the stream go.
  auto on_sent = [server] {
    // A file stream can be finalized on a GIO worker; going through the main loop keeps finished,
    // and with it in_flight_, on one thread.
    g_idle_add_full(G_PRIORITY_DEFAULT,
                    [](gpointer s) {
                      static_cast<SchemeServer*>(s)->finished();
                      return G_SOURCE_REMOVE;
                    },
                    server, nullptr);
  };
  finish(job->request, std::move(job->out), on_sent);
  g_object_unref(job->request);
  delete job;
  return G_SOURCE_REMOVE;
}

void SchemeServer::finished() {
  --in_flight_;
  // Requests leave in order of arrival. start raises in_flight_ again, which ends the loop once
  // the slots are full.
  while (!waiting_.empty() && in_flight_ < kMaxInFlight) {
    WebKitURISchemeRequest* next = waiting_.front();
    waiting_.pop_front();
    start(next);
  }
}

}  // namespace platform
