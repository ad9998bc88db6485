// What a page's call costs. In-process: parsing the call's text, routing
// with the permission test, a host command's handler with argument decoding
// and the answer's text. From a page: the whole round trip of a synchronous host
// command (log_frontend with a short text) and of an asynchronous one (a
// task on the async runtime) through the WebKit transport, as the page sees
// it; the per-call figures are reported as counters (median_us, p90_us).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/bridge/message.h"
#include "platform/bridge/router.h"
#include "platform/bridge/webkit_bridge.h"
#include "platform/core/runtime/async_runtime.h"
#include "platform/core/runtime/gtk_main_queue.h"
#include "src/commands/log_frontend.h"
#include "src/commands/command_handler.h"
#include "src/app_context/permissions.h"

using namespace platform::bridge;
using nlohmann::json;

namespace {

// One stream opened once for the process. The text is still formatted and written, so that cost
// stays in the figures.
std::ostream& null_stream() {
  static std::ofstream sink("/dev/null");
  return sink;
}

// The host commands on the router as the host has them, with log_frontend
// writing to /dev/null and an asynchronous command answering this process's id.
struct Host {
  // Declared before the router and so destroyed after it: the handlers stored in the router hand
  // their tasks to this runtime.
  platform::AsyncRuntime runtime{4};
  Router router{vormix::page_permissions()};
  // Arrival times of the host commands while a page batch runs: a page sends
  // its next call as soon as the last one settled, so the gap between two
  // arrivals is one whole round trip, measured with the host's clock (the
  // page's own clock is coarsened to a millisecond).
  bool recording = false;
  // Filled by the wrapper made in add() and emptied by page_round_trip before each batch.
  std::vector<std::chrono::steady_clock::time_point> arrivals;

  // Registers one command behind a wrapper that can note its arrival. The name must be one that
  // find_host_command knows, as its result is dereferenced at once. Both lambdas keep this
  // object's address, so a Host must stay where it was built.
  void add(std::string_view name, vormix::CommandBody body) {
    auto handler = vormix::command_handler(*vormix::find_host_command(name), std::move(body), platform::AppHandle(),
                                           [this](std::function<void()> task) { runtime.spawn(std::move(task)); });
    router.register_command(std::string(name), [this, handler](const Call& call, const Responder& respond) {
      // Noted before the handler runs, so the gap to the next arrival holds this call's handler,
      // its reply, the page's promise and the sending of the next call.
      if (recording) arrivals.push_back(std::chrono::steady_clock::now());
      handler(call, respond);
    });
  }

  Host() {
    add("log_frontend", [](const vormix::CommandInput& in) {
      vormix::log_frontend(in.text(0), null_stream());
      return platform::bridge::Reply::resolve(nullptr);
    });
    add("get_vormix_pid", [](const vormix::CommandInput&) {
      return platform::bridge::Reply::resolve(static_cast<int>(getpid()));
    });
    // Answers a fixed text and moves no window, so what is timed is decoding, the task and the
    // transport.
    add("toggle_window_tile", [](const vormix::CommandInput&) { return platform::bridge::Reply::resolve("✅ done"); });
    // Answers true whatever the service command is, which leaves the permission test as the part
    // that differs between callers.
    router.register_service("window", [](const Call&, const Scope&, const Responder& respond) { respond.resolve(true); });
  }
};

// Built at first use and shared by the in-process and the page benchmarks, so both go through the
// same router and handlers.
Host& host() {
  static Host instance;
  return instance;
}

// Takes one call from text to text without a page: parse, route, encode the reply. The text must
// parse, since the result is used without a test. The responder writes into a string local to the
// iteration, so this suits only calls answered before route() returns; an asynchronous command
// belongs in the page benchmarks.
void run_call(benchmark::State& state, const std::string& text, const std::string& label, bool local) {
  Host& h = host();
  for (auto _ : state) {
    platform::Result<Call> parsed = parse_message(text);
    // The origin is not part of the message text: the host adds it after parsing, and the label
    // and local flag take part in the permission test.
    parsed.value().origin = {1, label, local};
    std::string answer;
    h.router.route(parsed.value(), Responder([&answer](Reply reply) { answer = encode_reply(reply); }));
    benchmark::DoNotOptimize(answer);
  }
}

void BM_Call_LogFrontend(benchmark::State& state) {
  run_call(state, R"({"cmd":"log_frontend","args":{"content":"oauth-window  - success"}})", "main", true);
}
BENCHMARK(BM_Call_LogFrontend);

void BM_Call_InvalidArguments(benchmark::State& state) {
  // A number where the command's body reads text, so this times the path on which argument
  // decoding refuses the call.
  run_call(state, R"({"cmd":"log_frontend","args":{"content":5}})", "main", true);
}
BENCHMARK(BM_Call_InvalidArguments);

void BM_Call_UnknownCommand(benchmark::State& state) {
  // The space after the name is deliberate: it makes the name differ from the registered one.
  run_call(state, R"({"cmd":"log_frontend ","args":{"content":"x"}})", "main", true);
}
BENCHMARK(BM_Call_UnknownCommand);

void BM_Call_GrantedService(benchmark::State& state) {
  run_call(state, R"({"service":"window","cmd":"show","args":{"label":"main"}})", "palette", true);
}
BENCHMARK(BM_Call_GrantedService);

void BM_Call_RefusedService(benchmark::State& state) {
  // The same text as in the granted case; only the label and the local flag differ, so the two
  // figures can be compared directly.
  run_call(state, R"({"service":"window","cmd":"show","args":{"label":"main"}})", "oauth-window", false);
}
BENCHMARK(BM_Call_RefusedService);

void BM_DecodeArguments_ToggleWindowTile(benchmark::State& state) {
  const auto* command = vormix::find_host_command("toggle_window_tile");
  // The call is built by hand with both arguments present, so neither parsing nor routing is in
  // this figure.
  Call call{"", "toggle_window_tile", CallArgs::json({{"target", "left_half"}, {"target_pid", 4242}}), {1, "main", true}};
  for (auto _ : state) {
    auto decoded = vormix::decode_arguments(*command, call);
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_DecodeArguments_ToggleWindowTile);

void BM_PermissionCheck(benchmark::State& state) {
  // The table is made outside the loop, which leaves the check alone in the figure.
  auto table = vormix::page_permissions();
  for (auto _ : state) {
    auto decision = table.check("window", "is_visible", "palette", true);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(BM_PermissionCheck);

void BM_QuoteForLog(benchmark::State& state) {
  // Argument 0 is plain ASCII. Argument 1 mixes what quoting must tell apart: a two-byte letter,
  // quotes, a newline, an e followed by a combining accent, a four-byte emoji and a tab.
  const std::string text = state.range(0) == 0 ? "oauth-window  - success"
                                                : "caf\xc3\xa9 \"quoted\"\n e\xcc\x81 \xf0\x9f\x98\x80 tab\there";
  for (auto _ : state) benchmark::DoNotOptimize(vormix::quote_for_log(text));
}
BENCHMARK(BM_QuoteForLog)->Arg(0)->Arg(1);

// --- From a page ----------------------------------------------------------

const char* kPage = R"html(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
const pending = new Map();
let next = 1;
addEventListener('ipc:reply', (e) => {
  const cut = e.detail.indexOf('\n');
  const id = Number(e.detail.slice(0, cut));
  const call = pending.get(id);
  pending.delete(id);
  const answer = JSON.parse(e.detail.slice(cut + 1));
  answer.ok ? call.resolve(answer.value) : call.reject(answer.value);
});
function call(message) {
  return new Promise((resolve, reject) => {
    const id = next++;
    pending.set(id, { resolve, reject });
    dispatchEvent(new CustomEvent('ipc:request', { detail: id + '\n' + JSON.stringify(message) }));
  });
}
window.runBatch = async (message, n) => {
  const times = [];
  for (let i = 0; i < n; i++) {
    const start = performance.now();
    await call(message);
    times.push(performance.now() - start);
  }
  return times;
};
</script></body></html>)html";

// One web view with the page above loaded, driven from the benchmark's own thread. A request
// leaves the page as an event whose text is the call's id, a newline and the message; the reply
// comes back in the same form, and the id finds the waiting promise. Nothing moves unless pump()
// runs the main loop.
struct PageSession {
  platform::GtkMainQueue queue;
  std::unique_ptr<WebKitBridge> bridge;
  // The bridge is created later, in open(), and takes this bus as an argument. The lambda looks
  // the pointer up when an event is sent, so it may still be null while the bus is being built.
  platform::bridge::EventBus events{[this](std::uint64_t view, const std::string& message) {
    bridge->deliver(view, message);
  }};
  WebKitWebContext* context = nullptr;
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
  bool ready = false;

  // Answers each request of the app scheme with the same page, whatever the path.
  static void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string body = kPage;
    // The stream outlives this function, so it gets its own copy of the text and frees it with
    // g_free. WebKit holds its own reference to the stream, and the unref below drops ours.
    GInputStream* stream = g_memory_input_stream_new_from_data(g_memdup2(body.data(), body.size()),
                                                               static_cast<gssize>(body.size()), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()), "text/html");
    g_object_unref(stream);
  }

  bool open() {
    // The check variant returns false without a display, where gtk_init would end the process; the
    // benchmark can then be skipped.
    if (!gtk_init_check(nullptr, nullptr)) return false;
    context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, "app", &PageSession::serve, nullptr, nullptr);
    WebKitBridgeOptions options;
    // Must be the origin of the address loaded at the end of open(), so that the bridge can treat
    // the page as local.
    options.local_origin = "app://localhost";
    bridge = std::make_unique<WebKitBridge>(options, host().router, events, queue);
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                        webkit_user_content_manager_new(), nullptr));
    // Attached before the load starts, so that the bridge is in place when the page's script first
    // runs.
    bridge->attach(view, "main");
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    // Connected before the load is requested, so its end cannot be missed; pump() below waits for
    // the flag set here.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer self) {
                       if (e == WEBKIT_LOAD_FINISHED) static_cast<PageSession*>(self)->ready = true;
                     }),
                     this);
    webkit_web_view_load_uri(view, "app://localhost/bench.html");
    return pump([this] { return ready; });
  }

  template <typename Done>
  bool pump(Done done, int limit_ms = 60000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    // The loop below blocks until some source is ready. This empty timer wakes it every 5 ms, so
    // the condition and the deadline are tested even when nothing happens. Other events wake it at
    // once, so replies are not rounded to 5 ms.
    guint tick = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
    // Asked again rather than assumed, so a condition met by the last event counts even if the
    // deadline passed with it.
    return done();
  }

  // Per-call round-trip times (ms) of `n` calls of `message`, one after another.
  std::optional<std::vector<double>> batch(const json& message, int n) {
    struct Result {
      bool done = false;
      std::optional<std::vector<double>> times;
    } result;
    // The entries become the variables text and n of the JavaScript function. Passing the message
    // as a value means its quotes and newlines need no escaping in the script. The finished
    // variant is floating, and the call takes it over.
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "text", g_variant_new_string(message.dump().c_str()));
    g_variant_builder_add(&args, "{sv}", "n", g_variant_new_int32(n));
    // The function awaits the whole batch, so the callback runs once, after the last of the n
    // calls has settled. The times return as one JSON text, which spares walking a JavaScript
    // array from here.
    webkit_web_view_call_async_javascript_function(
        view, "return JSON.stringify(await runBatch(JSON.parse(text), n));", -1, g_variant_builder_end(&args),
        nullptr, nullptr, nullptr,
        +[](GObject* object, GAsyncResult* async, gpointer data) {
          auto* r = static_cast<Result*>(data);
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), async, nullptr);
          // Null when the script threw, for instance because a call was rejected. The times then
          // stay empty but done is still set, so the wait ends at once and batch() returns no
          // value.
          if (value) {
            char* text = jsc_value_to_string(value);
            r->times = json::parse(text).get<std::vector<double>>();
            g_free(text);
            g_object_unref(value);
          }
          r->done = true;
        },
        &result);
    pump([&] { return result.done; });
    return result.times;
  }
};

// Opened by the first page benchmark and shared by the others. A failure is remembered as null, so
// later benchmarks are skipped at once instead of trying to load the page again.
PageSession* page() {
  static PageSession* session = [] {
    auto* s = new PageSession;
    if (!s->open()) {
      delete s;
      return static_cast<PageSession*>(nullptr);
    }
    return s;
  }();
  return session;
}

// Runs batches of 200 calls and derives the figures from the arrival times on the host; the page's
// own times only show that the batch finished.
void page_round_trip(benchmark::State& state, const json& message) {
  PageSession* session = page();
  if (!session) {
    state.SkipWithError("no X display or the page did not load");
    return;
  }
  // Recording is still off here, so these calls leave no arrival times.
  session->batch(message, 50);  // warm-up
  std::vector<double> all;  // microseconds
  Host& h = host();
  for (auto _ : state) {
    // Emptied for each batch, so the pause between two batches is not taken for a round trip.
    h.arrivals.clear();
    h.recording = true;
    auto times = session->batch(message, 200);
    h.recording = false;
    // A single arrival gives no gap, and the mean below would divide by zero.
    if (!times || h.arrivals.size() < 2) {
      state.SkipWithError("the page's calls did not finish");
      return;
    }
    using us = std::chrono::duration<double, std::micro>;
    // Starts at the second arrival: 200 arrivals give 199 gaps.
    for (std::size_t i = 1; i < h.arrivals.size(); ++i) all.push_back(us(h.arrivals[i] - h.arrivals[i - 1]).count());
    // Reports the mean of one call in seconds, though the iteration made 200. If the arrivals span
    // 39,800 us, that is 0.0398 s over 199 gaps, or 200 us.
    state.SetIterationTime(us(h.arrivals.back() - h.arrivals.front()).count() / 1e6 /
                           static_cast<double>(h.arrivals.size() - 1));
  }
  // The percentiles are read by position, so the gaps must be in order. Ten full batches give
  // 1,990 gaps: the median is at index 995 and the 90th percentile at index 1,791.
  std::sort(all.begin(), all.end());
  state.counters["median_us"] = all[all.size() / 2];
  state.counters["p90_us"] = all[all.size() * 9 / 10];
  state.counters["calls"] = static_cast<double>(all.size());
}

void BM_PageRoundTrip_Sync_LogFrontend(benchmark::State& state) {
  page_round_trip(state, {{"cmd", "log_frontend"}, {"args", {{"content", "oauth-window  - success"}}}});
}
// Manual time makes the library use the per-call mean set above instead of the length of a batch.
// The count is fixed because the library would otherwise choose it from that small figure and run
// far more batches.
BENCHMARK(BM_PageRoundTrip_Sync_LogFrontend)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

void BM_PageRoundTrip_Async_GetVormixPid(benchmark::State& state) {
  // Sent without arguments: the body reads none and answers the process id from a task on the
  // runtime.
  page_round_trip(state, {{"cmd", "get_vormix_pid"}});
}
BENCHMARK(BM_PageRoundTrip_Async_GetVormixPid)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

void BM_PageRoundTrip_Async_ToggleWindowTile(benchmark::State& state) {
  page_round_trip(state, {{"cmd", "toggle_window_tile"}, {"args", {{"target", "left_half"}}}});
}
BENCHMARK(BM_PageRoundTrip_Async_ToggleWindowTile)->UseManualTime()->Iterations(10)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
