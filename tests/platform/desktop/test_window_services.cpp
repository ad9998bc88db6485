// The window and web-view services on real GTK windows under X (Xvfb with
// openbox): what the X server shows after show, hide, focus, size and
// dragging; windows made at a page's request, a label made twice, a closed
// window made again; focus-loss reports; the clipboard as another X client
// reads it; the file dialog's answers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/desktop/os_services/clipboard_commands.h"
#include "platform/desktop/os_services/file_dialog.h"
#include "platform/core/runtime/gtk_main_queue.h"
#include "platform/desktop/webview/web_view_host.h"
#include "platform/desktop/webview_service/webview_service.h"
#include "platform/desktop/window/window_manager.h"
#include "platform/desktop/window_service/window_blur.h"
#include "platform/desktop/window_service/window_service.h"
#include "tests/platform/desktop/service_test_support.h"
#include "tests/support/temp_dir.h"

// After the platform headers: Xlib names a macro `Status`.
#include <X11/extensions/XTest.h>

namespace {

using nlohmann::json;
using wstest::ask;
using wstest::call;

// A message the event bus handed to a page.
struct Delivery {
  // The number the listener was registered with, which tells the tests whose handle heard the
  // event.
  std::uint64_t web_view;
  json message;  // {"event", "ids", "payload"}
};

// The page in web view 7 ("asker") listens through its handle of "main"
// for refused creations; web view 8 ("observer") through its handle of
// "first" for the focus loss.
constexpr std::uint64_t kAsker = 7;
constexpr std::uint64_t kObserver = 8;

// One set of windows for the whole program: WebKit's context lives once.
struct Desktop {
  // Passed to both services, so it is declared, and therefore built, before them.
  platform::GtkMainQueue queue;
  test_support::TempDir temp{"winservices-desktop"};  // before the views that keep their data there
  std::unique_ptr<platform::WebViewHost> web_views;
  std::unique_ptr<platform::WindowManager> windows;
  std::unique_ptr<platform::WindowService> window_service;
  std::unique_ptr<platform::WebViewService> webview_service;
  // Grows through the whole program, across tests. A test that counts or inspects events clears it
  // first.
  std::vector<Delivery> deliveries;
  // The callback stands in for the pages: it records each message instead of running it in a view.
  // It holds a pointer to this object, so a Desktop must not be copied or moved.
  platform::bridge::EventBus bus{[this](std::uint64_t view, const std::string& message) {
    deliveries.push_back({view, json::parse(message)});
  }};

  // Returns copies, so the result stays valid when further events arrive while the loop runs.
  std::vector<Delivery> delivered(const std::string& event) const {
    std::vector<Delivery> out;
    for (const Delivery& d : deliveries)
      if (d.message["event"] == event) out.push_back(d);
    return out;
  }

  // Everything that watches windows is attached before the first one is made: the page scheme, the
  // two listeners and the blur report. The window manager is built on the view host, and both
  // services on the window manager.
  Desktop() {
    const std::filesystem::path& root = temp.path();
    web_views = std::make_unique<platform::WebViewHost>(platform::WebViewHostOptions{root / "data", root / "cache"});
    // Each address under the scheme gets the same small page, so a window can load any path
    // without files on disk.
    web_views->register_uri_scheme("app", [](const platform::UriSchemeRequest&) {
      return platform::UriSchemeResponse{200, {{"Content-Type", "text/html"}}, "<html><body>page</body></html>", nullptr};
    });
    // A listener can name a label before a window has it; neither "main" nor "first" exists yet.
    bus.listen(kAsker, "asker", platform::bridge::kWindowCreatedErrorEvent, std::string("main"));
    bus.listen(kObserver, "observer", platform::bridge::kWindowBlurEvent, std::string("first"));
    platform::report_window_blur(*web_views, bus);
    windows = std::make_unique<platform::WindowManager>(*web_views);
    window_service = std::make_unique<platform::WindowService>(*windows, queue);
    webview_service = std::make_unique<platform::WebViewService>(
        *windows, queue, platform::WebViewServiceOptions{"app://localhost/"}, bus);
  }

  // Sends one command through the service's own handler, as a page's call would come in, and
  // returns its reply.
  platform::bridge::Reply window(const std::string& command, json args = json::object()) {
    return ask([this](auto& c, auto& s, auto& r) { window_service->handle(c, s, r); }, call("window", command, args));
  }
  platform::bridge::Reply webview(const std::string& command, json args = json::object()) {
    return ask([this](auto& c, auto& s, auto& r) { webview_service->handle(c, s, r); }, call("webview", command, args));
  }
  // The label and the options travel as separate arguments, so tests pass only the options that
  // matter to them.
  platform::bridge::Reply create(const std::string& label, json options = json::object()) {
    return webview("create_window", {{"label", label}, {"options", options}});
  }
  // Null when no window has the label. The pointer is good only while the window exists, so a
  // window made again needs a new lookup.
  GtkWindow* gtk(const std::string& label) {
    platform::Window* w = windows->get(label);
    return w ? w->gtk_window() : nullptr;
  }
  // A successful reply is not yet the end of the window, so this waits until the manager has
  // dropped the label; only then can the next test count on it being free. An assertion that fails
  // here leaves this helper, not the test that called it.
  void close(const std::string& label) {
    ASSERT_TRUE(window("close", {{"label", label}}).ok);
    ASSERT_TRUE(wstest::pump_until([&] { return windows->get(label) == nullptr; }));
  }
};

// Created on first use, after main has started GTK, and never deleted, so no view is torn down
// while the program's static objects are being destroyed. All tests share it, so each has to close
// the windows it opens or leave them for a test that allows for them.
Desktop& desktop() {
  static Desktop* d = new Desktop;
  return *d;
}

TEST(WindowService, ShowAndHideAreWhatTheXServerShows) {
  Desktop& d = desktop();
  ASSERT_TRUE(d.create("shy", {{"url", "#/"}, {"visible", false}}).ok);
  GtkWindow* w = d.gtk("shy");
  ASSERT_NE(w, nullptr);
  // Visibility is checked twice throughout: on the X server, and in the service's own answer,
  // which could be wrong on its own.
  EXPECT_FALSE(wstest::x_viewable(w));
  EXPECT_EQ(d.window("is_visible", {{"label", "shy"}}).value, false);

  ASSERT_TRUE(d.window("show", {{"label", "shy"}}).ok);
  // Mapping a window takes a round through the window manager, so the server's state is polled
  // while the main loop runs.
  EXPECT_TRUE(wstest::pump_until([&] { return wstest::x_viewable(w); }));
  EXPECT_EQ(d.window("is_visible", {{"label", "shy"}}).value, true);

  ASSERT_TRUE(d.window("hide", {{"label", "shy"}}).ok);
  EXPECT_TRUE(wstest::pump_until([&] { return !wstest::x_viewable(w); }));
  EXPECT_EQ(d.window("is_visible", {{"label", "shy"}}).value, false);
  d.close("shy");
}

TEST(WindowService, SetFocusMakesTheWindowActiveAndTheOtherReportsItsLoss) {
  Desktop& d = desktop();
  // The label matters: the observer listens to "first", so this window has to be the one that
  // loses the focus.
  ASSERT_TRUE(d.create("first", {{"width", 300}, {"height", 200}}).ok);
  ASSERT_TRUE(d.create("second", {{"width", 300}, {"height", 200}}).ok);
  GtkWindow* first = d.gtk("first");
  GtkWindow* second = d.gtk("second");
  ASSERT_TRUE(wstest::pump_until([&] { return wstest::x_viewable(first) && wstest::x_viewable(second); }));
  // New windows may still be handed the focus by the window manager; the pause lets that settle
  // before the test moves it on purpose.
  wstest::pump_for(200);

  ASSERT_TRUE(d.window("set_focus", {{"label", "first"}}).ok);
  EXPECT_TRUE(wstest::pump_until([&] { return wstest::x_active_window() == wstest::xid_of(first); }))
      << "active " << wstest::x_active_window() << ", first " << wstest::xid_of(first);
  // GTK learns of the focus by an event that can arrive after the server has already changed, so
  // this answer is polled too.
  EXPECT_TRUE(wstest::pump_until([&] { return d.window("is_focused", {{"label", "first"}}).value == true; }));

  // Opening the two windows may already have caused focus losses; only those from the next switch
  // are to be judged.
  d.deliveries.clear();
  ASSERT_TRUE(d.window("set_focus", {{"label", "second"}}).ok);
  EXPECT_TRUE(wstest::pump_until([&] { return wstest::x_active_window() == wstest::xid_of(second); }));
  EXPECT_TRUE(wstest::pump_until([&] { return d.window("is_focused", {{"label", "first"}}).value == false; }));
  EXPECT_EQ(d.window("is_focused", {{"label", "second"}}).value, true);
  EXPECT_TRUE(wstest::pump_until([&] { return !d.delivered(platform::bridge::kWindowBlurEvent).empty(); }));
  // More than one report is tolerated, but each has to go to the observer with an empty payload.
  for (const Delivery& blur : d.delivered(platform::bridge::kWindowBlurEvent)) {
    EXPECT_EQ(blur.web_view, kObserver);  // only the handle of "first" hears it
    EXPECT_EQ(blur.message["payload"], nullptr);
  }
  d.close("first");
  d.close("second");
}

// While a global shortcut's combination is held, the key grab takes the
// focus from GTK's point of view, not from the server's: the window that had
// it still reports it, so the shortcut's handler can tell.
TEST(WindowService, AFocusedWindowStaysFocusedWhileAKeyGrabIsHeld) {
  Desktop& d = desktop();
  ASSERT_TRUE(d.create("held", {{"width", 300}, {"height", 200}}).ok);
  GtkWindow* held = d.gtk("held");
  ASSERT_TRUE(wstest::pump_until([&] { return wstest::x_viewable(held); }));
  ASSERT_TRUE(d.window("set_focus", {{"label", "held"}}).ok);
  // The starting point: GTK itself sees the window as active, so the change below can only come
  // from the grab.
  ASSERT_TRUE(wstest::pump_until([&] { return gtk_window_is_active(held); }));

  // A second connection acts as another client; a grab made through GTK's own connection would not
  // be the case to test.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
            GrabSuccess);
  XSync(other, False);
  // Without this the next check would prove nothing: GTK must have lost its active state while the
  // service still answers true.
  ASSERT_TRUE(wstest::pump_until([&] { return !gtk_window_is_active(held); }));
  EXPECT_EQ(d.window("is_focused", {{"label", "held"}}).value, true);

  XUngrabKeyboard(other, CurrentTime);
  XCloseDisplay(other);
  // The grab must not make the answer stick: once the window is hidden, it is not focused any
  // more.
  ASSERT_TRUE(d.window("hide", {{"label", "held"}}).ok);
  EXPECT_EQ(d.window("is_focused", {{"label", "held"}}).value, false);
  d.close("held");
}

TEST(WindowService, SetSizeIsInLogicalPixelsWithinTheWindowsLimits) {
  Desktop& d = desktop();
  // Only lower limits here, so larger sizes are free and smaller ones stop at 400 by 250.
  ASSERT_TRUE(d.create("sized", {{"width", 500}, {"height", 300}, {"minWidth", 400}, {"minHeight", 250}}).ok);
  // Like the palette: one size only, which no request changes.
  ASSERT_TRUE(d.create("fixed", {{"width", 720}, {"height", 424}, {"minWidth", 720}, {"minHeight", 424},
                                 {"maxWidth", 720}, {"maxHeight", 424}, {"resizable", false}, {"decorations", false}})
                  .ok);
  struct Case {
    std::string label;
    int width, height;    // asked for
    int x_width, x_height;  // what the X server then shows
  };
  // The first two requests lie within the limits and are shown as asked. 100 by 100 is below both
  // minimums and becomes 400 by 250. The fixed window has equal minimum and maximum, so asking for
  // 624 wide still leaves 720.
  for (const Case& c : {Case{"sized", 640, 410, 640, 410}, Case{"sized", 820, 600, 820, 600},
                        Case{"sized", 100, 100, 400, 250}, Case{"fixed", 624, 424, 720, 424}}) {
    // The call succeeds even when the size is then limited; it is the result that differs, not the
    // reply.
    ASSERT_TRUE(d.window("set_size", {{"label", c.label}, {"size", {{"width", c.width}, {"height", c.height}}}}).ok);
    GtkWindow* w = d.gtk(c.label);
    const auto expected = std::make_pair(c.x_width, c.x_height);
    EXPECT_TRUE(wstest::pump_until([&] { return wstest::x_size(w) == expected; }, 3000))
        << c.label << " is " << wstest::x_size(w).first << "x" << wstest::x_size(w).second;
    const json size = {{"width", c.x_width}, {"height", c.x_height}};
    // The service's answer follows the server's by an event, so it gets its own wait.
    EXPECT_TRUE(wstest::pump_until([&] { return d.window("inner_size", {{"label", c.label}}).value == size; }, 3000))
        << d.window("inner_size", {{"label", c.label}}).value.dump();
  }
  d.close("sized");
  d.close("fixed");
}

TEST(WindowService, BadCallsAreRefusedWithTheirReason) {
  Desktop& d = desktop();
  ASSERT_TRUE(d.create("target").ok);
  struct Case {
    std::string command;
    json args;
    // A part of the message that the refusal has to contain, so the full wording can change. Empty
    // marks a call that the loop leaves out.
    std::string says;
  };
  // Each row breaks one thing: the window does not exist, an argument is missing or has the wrong
  // type, a number is negative, half of the size is absent, the title is 70000 characters long, or
  // the command is unknown.
  const std::vector<Case> cases = {
      {"show", {{"label", "nowhere"}}, "window not found: nowhere"},
      {"show", json::object(), "`label`"},
      {"show", {{"label", 3}}, "`label`"},
      {"set_size", {{"label", "target"}}, "`size`"},
      {"set_size", {{"label", "target"}, {"size", {{"width", -5}, {"height", 10}}}}, "out of range"},
      {"set_size", {{"label", "target"}, {"size", {{"width", "wide"}, {"height", 10}}}}, "expected a number"},
      {"set_size", {{"label", "target"}, {"size", {{"width", 100}}}}, "missing height"},
      {"set_title", {{"label", "target"}, {"title", std::string(70000, 'x')}}, "too long"},
      {"destroy_everything", {{"label", "target"}}, "unknown command"},
      {"start_dragging", {{"label", "target"}, {"x", 1}}, ""},  // shown: allowed, checked below when hidden
  };
  for (const Case& c : cases) {
    // An empty text would be found in any message, so such a row could not be checked this way.
    if (c.says.empty()) continue;
    auto reply = d.window(c.command, c.args);
    EXPECT_FALSE(reply.ok) << c.command << " " << c.args.dump();
    EXPECT_NE(reply.value.get<std::string>().find(c.says), std::string::npos) << reply.value.dump();
  }
  auto raw = platform::bridge::Call(call("window", "show"));
  // Two bytes that are no JSON replace the arguments. The handler has to answer with a refusal,
  // not let a parse error escape.
  raw.args = platform::bridge::CallArgs::raw("\x01\x02");
  EXPECT_FALSE(ask([&](auto& c, auto& s, auto& r) { d.window_service->handle(c, s, r); }, raw).ok);
  ASSERT_TRUE(d.window("hide", {{"label", "target"}}).ok);
  // Hiding has to reach the server first, so the drag request below meets a window that is really
  // gone from the screen.
  wstest::pump_until([&] { return !wstest::x_viewable(d.gtk("target")); });
  EXPECT_FALSE(d.window("start_dragging", {{"label", "target"}}).ok);
  d.close("target");
}

TEST(WindowService, StartDraggingLetsThePointerMoveTheWindow) {
  Desktop& d = desktop();
  // Without decorations the window manager adds no title bar to drag by, so the page has to ask
  // for the move.
  ASSERT_TRUE(d.create("bar", {{"width", 400}, {"height", 120}, {"decorations", false}, {"x", 200}, {"y", 200}}).ok);
  GtkWindow* w = d.gtk("bar");
  ASSERT_TRUE(wstest::pump_until([&] { return wstest::x_viewable(w); }));
  wstest::pump_for(300);
  Display* x = wstest::xdisplay();
  // Gives the position of the window's top left corner on the screen. Syncing first makes the
  // server handle all earlier requests, so the answer is not an old one.
  auto origin = [&] {
    XSync(x, False);
    int ox = 0, oy = 0;
    ::Window child;
    XTranslateCoordinates(x, wstest::xid_of(w), DefaultRootWindow(x), 0, 0, &ox, &oy, &child);
    return std::make_pair(ox, oy);
  };
  // Taken after the window has settled; the expected movement is measured from here, so the window
  // manager may place it elsewhere than asked.
  const auto before = origin();
  // The user presses the button on the bar; the page then asks for the drag.
  XTestFakeMotionEvent(x, -1, before.first + 50, before.second + 40, 0);
  // The button has to be down, inside the window, before the drag is requested: the move follows
  // the pressed pointer and ends at its release.
  XTestFakeButtonEvent(x, 1, True, 0);
  XSync(x, False);
  // Lets GTK receive the press before the request comes.
  wstest::pump_for(100);
  ASSERT_TRUE(d.window("start_dragging", {{"label", "bar"}}).ok);
  // Ten steps of 15 by 8 pixels add up to 150 by 80. The loop runs between them, so the motion
  // arrives as a series, as from a hand, and not as one jump.
  for (int step = 1; step <= 10; ++step) {
    XTestFakeMotionEvent(x, -1, before.first + 50 + 15 * step, before.second + 40 + 8 * step, 0);
    XSync(x, False);
    wstest::pump_for(30);
  }
  XTestFakeButtonEvent(x, 1, False, 0);
  XSync(x, False);
  // The window has to travel exactly as far as the pointer did since the press.
  EXPECT_TRUE(wstest::pump_until([&] {
    const auto now = origin();
    return now.first - before.first == 150 && now.second - before.second == 80;
  }, 3000)) << "moved from " << before.first << "," << before.second << " to " << origin().first << ","
            << origin().second;
  d.close("bar");
}

TEST(WebViewService, ALabelThatExistsIsRefusedAndReportedToThatHandle) {
  Desktop& d = desktop();
  // The count of refusals below has to start from zero.
  d.deliveries.clear();
  ASSERT_TRUE(d.create("main", {{"url", "#/"}, {"title", "Main"}}).ok);
  // Another address does not make it another window: the label alone decides, and the first window
  // stays.
  auto again = d.create("main", {{"url", "#/settings"}});
  EXPECT_FALSE(again.ok);
  EXPECT_NE(again.value.get<std::string>().find("main"), std::string::npos);
  // Filters anew at each call, so the polling below sees events that arrive meanwhile.
  const auto refusals = [&] { return d.delivered(platform::bridge::kWindowCreatedErrorEvent); };
  ASSERT_TRUE(wstest::pump_until([&] { return !refusals().empty(); }, 3000));
  EXPECT_EQ(refusals().front().web_view, kAsker);  // the asking page, through its handle of "main"
  // The event carries the same text as the direct reply, so a page can rely on either.
  EXPECT_EQ(refusals().front().message["payload"], again.value);
  // One refusal, one event; the observer, which listens for something else, gets none.
  EXPECT_EQ(refusals().size(), 1u);
  // The refused call left no second window behind. This also needs the earlier tests to have
  // closed theirs.
  EXPECT_EQ(d.windows->labels(), std::vector<std::string>{"main"});
  EXPECT_EQ(d.window("list").value, json({"main"}));
}

TEST(WebViewService, AClosedMainCanBeMadeAgain) {
  Desktop& d = desktop();
  // The test before leaves "main" open; when this one runs alone there is none, so it is made
  // first.
  if (!d.windows->get("main")) {
    ASSERT_TRUE(d.create("main").ok);
  }
  d.close("main");
  // The list must be an empty array, not null, once the last window is gone.
  EXPECT_EQ(d.window("list").value, json::array());
  auto made = d.create("main", {{"url", "#/"}, {"title", "Vormix"}, {"width", 1280}, {"height", 720}});
  ASSERT_TRUE(made.ok) << made.value.dump();
  // Looked up again, because the window made under the same label is a new object.
  GtkWindow* w = d.gtk("main");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(wstest::pump_until([&] { return wstest::x_viewable(w); }));
  EXPECT_EQ(d.window("title", {{"label", "main"}}).value, "Vormix");
  EXPECT_TRUE(wstest::pump_until([&] {
    const char* uri = webkit_web_view_get_uri(d.windows->get("main")->web_view());
    return uri && std::string(uri) == "app://localhost/#/";
  }));
  d.close("main");
}

TEST(WebViewService, LocationsAndLabelsAPageMayAskFor) {
  const std::string base = "app://localhost/";
  struct Case {
    std::string url, expected;
  };
  // An empty expected text means refused. A relative address is put behind the base, and an empty
  // one gives the base itself. http and https pass unchanged; the javascript, file and data
  // schemes and an address with a line break do not.
  for (const Case& c : std::vector<Case>{
           {"", "app://localhost/"},
           {"#/settings", "app://localhost/#/settings"},
           {"index.html#/oauth/google", "app://localhost/index.html#/oauth/google"},
           {"https://example.org/x?y=1", "https://example.org/x?y=1"},
           {"http://127.0.0.1:3000/", "http://127.0.0.1:3000/"},
           {"javascript:alert(1)", ""},
           {"file:///etc/passwd", ""},
           {"data:text/html,<b>x</b>", ""},
           {"#/\nsettings", ""},
       })
    EXPECT_EQ(platform::WebViewService::resolve_location(base, c.url), c.expected) << c.url;
  // Besides letters and digits a label may hold "-", "/", ":" and "_". Spaces, angle brackets,
  // letters outside ASCII, an empty label and one of 129 characters are refused.
  for (const std::string& ok : std::vector<std::string>{"main", "oauth-window", "palette", "a/b:c_d-1"})
    EXPECT_TRUE(platform::WebViewService::valid_label(ok)) << ok;
  for (const std::string& bad : std::vector<std::string>{"", "two words", "<script>", std::string(129, 'a'), "naïve"})
    EXPECT_FALSE(platform::WebViewService::valid_label(bad)) << bad;

  Desktop& d = desktop();
  // The same rules, now through the command itself, together with options of the wrong type and a
  // missing label.
  for (const json& args : {json{{"label", "bad label"}}, json{{"label", "x"}, {"options", {{"url", "file:///etc"}}}},
                           json{{"label", "x"}, {"options", {{"width", "wide"}}}}, json{{"options", json::object()}},
                           json{{"label", "x"}, {"options", {{"visible", "yes"}}}}}) {
    auto reply = d.webview("create_window", args);
    EXPECT_FALSE(reply.ok) << args.dump();
  }
  // Three of the calls used this valid label, so it shows that bad options are refused before a
  // window is registered.
  EXPECT_EQ(d.windows->get("x"), nullptr);
}

// --- clipboard -------------------------------------------------------------

std::string read_clipboard_from_another_client() {
  // The list ends with null, as GLib expects. It takes non-const strings, hence the cast.
  gchar* argv[] = {const_cast<gchar*>(CLIPBOARD_READER), nullptr};
  GPid pid;
  gint out_fd;
  GError* error = nullptr;
  // The flag leaves the ended child to the watch below; without it GLib would reap the child
  // itself and the watch could not report its end. Only standard output gets a pipe.
  if (!g_spawn_async_with_pipes(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr,
                                &out_fd, nullptr, &error)) {
    g_clear_error(&error);
    // A text that no test writes, so a reader that fails to start cannot pass for a correct
    // answer.
    return "<reader did not start>";
  }
  bool ended = false;
  // A plain C callback can capture nothing, so the flag travels as the data pointer.
  g_child_watch_add(pid, [](GPid p, gint, gpointer done) {
    *static_cast<bool*>(done) = true;
    g_spawn_close_pid(p);
  }, &ended);
  // The reader asks this process for the text: the loop must run to answer.
  wstest::pump_until([&] { return ended; }, 10000);
  // Read only after the child has ended, so whatever it prints has to fit into the pipe's buffer;
  // the short texts here do. With the writer gone, read returns 0 at the end and the loop stops.
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out_fd, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  close(out_fd);
  return text;
}

TEST(Clipboard, WrittenTextIsWhatAnotherClientReads) {
  // The first text tests characters outside ASCII, a line break and quotes. The second looks like
  // a JSON string itself: its quotes belong to the text and must not be decoded away.
  for (const std::string& text : {std::string("Grüße ✓ 🙂\nsecond line \"quoted\""), std::string("\"a json text\"")}) {
    auto reply = ask(&platform::handle_clipboard, call("clipboard", "write_text", {{"text", text}}));
    ASSERT_TRUE(reply.ok) << reply.value.dump();
    EXPECT_EQ(read_clipboard_from_another_client(), text);
  }
  // Once more, a while after the call: the text is still there.
  wstest::pump_for(300);
  EXPECT_EQ(read_clipboard_from_another_client(), "\"a json text\"");
  // A number is not turned into text, a missing text is not taken as empty, and this handler has
  // no command for reading.
  EXPECT_FALSE(ask(&platform::handle_clipboard, call("clipboard", "write_text", {{"text", 5}})).ok);
  EXPECT_FALSE(ask(&platform::handle_clipboard, call("clipboard", "write_text", json::object())).ok);
  EXPECT_FALSE(ask(&platform::handle_clipboard, call("clipboard", "read_text")).ok);
}

// --- file dialog -------------------------------------------------------------

GtkFileChooser* dialog_titled(const std::string& title) {
  // The list belongs to the caller, the windows in it do not, so only the list is freed below.
  GList* toplevels = gtk_window_list_toplevels();
  GtkFileChooser* found = nullptr;
  for (GList* l = toplevels; l; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    const char* t = gtk_window_get_title(w);
    // Two cases use the same title, so a dialog that is no longer visible must not be taken for
    // the new one. A window without a title gives null, which is tested before the comparison.
    if (GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_visible(GTK_WIDGET(w)) && t && title == t) found = GTK_FILE_CHOOSER(w);
  }
  g_list_free(toplevels);
  return found;
}

TEST(FileDialog, CancelGivesNothingAndAChoiceGivesItsPath) {
  const test_support::TempDir temp("winservices-dialog");
  const std::filesystem::path& dir = temp.path();
  // Empty files are enough: the dialog only returns their paths.
  for (const char* name : {"Alpha.app", "beta.txt"}) fclose(fopen((dir / name).c_str(), "w"));
  std::filesystem::create_directories(dir / "Folder");
  // A folder with nothing but two files, so that selecting everything has one known result; the
  // other folder also holds a subfolder.
  const test_support::TempDir pair_dir("winservices-dialog-pair");
  const std::filesystem::path& pair = pair_dir.path();
  for (const char* name : {"one.txt", "two.txt"}) fclose(fopen((pair / name).c_str(), "w"));
  struct Case {
    json options;
    // Plays the user once the dialog is open: it picks a file or folder and then ends the dialog
    // with a response.
    std::function<void(GtkFileChooser*)> user;
    json expected;
  };
  // Cancel gives null. One choice gives a plain path, but with "multiple" the answer is a list
  // even for a single file.
  const std::vector<Case> cases = {
      {{{"title", "Select app"}, {"directory", false}, {"multiple", false}},
       [](GtkFileChooser* c) { gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_CANCEL); }, nullptr},
      {{{"title", "Select app"}, {"defaultPath", dir.string()}},
       [&](GtkFileChooser* c) {
         gtk_file_chooser_select_filename(c, (dir / "Alpha.app").c_str());
         gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
       },
       (dir / "Alpha.app").string()},
      {{{"title", "Select files"}, {"multiple", true}, {"defaultPath", dir.string()}},
       [&](GtkFileChooser* c) {
         // Shows that the option reached the dialog itself, not only the form of the answer.
         EXPECT_TRUE(gtk_file_chooser_get_select_multiple(c));
         gtk_file_chooser_select_filename(c, (dir / "beta.txt").c_str());
         gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
       },
       json::array({(dir / "beta.txt").string()})},  // several allowed: always a list
      {{{"title", "Select both"}, {"multiple", true}, {"defaultPath", pair.string()}},
       [&](GtkFileChooser* c) {
         gtk_file_chooser_select_all(c);
         gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
       },
       json::array({(pair / "one.txt").string(), (pair / "two.txt").string()})},
      {{{"title", "Select folder"}, {"directory", true}, {"defaultPath", dir.string()}},
       [&](GtkFileChooser* c) {
         // "directory" has to switch the chooser to picking folders.
         EXPECT_EQ(gtk_file_chooser_get_action(c), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
         gtk_file_chooser_select_filename(c, (dir / "Folder").c_str());
         gtk_dialog_response(GTK_DIALOG(c), GTK_RESPONSE_ACCEPT);
       },
       (dir / "Folder").string()},
  };
  for (const Case& c : cases) {
    test_support::ReplyCapture reply;
    // Called directly, because the answer comes only after the user acts; the capture keeps the
    // reply until then. The dialog gets no parent window.
    platform::handle_file_dialog(nullptr, call("dialog", "open", {{"options", c.options}}), {}, reply.responder());
    const std::string title = c.options["title"];
    GtkFileChooser* chooser = nullptr;
    // The lambda stores the dialog it finds, so the last poll that succeeds also leaves the
    // pointer set.
    ASSERT_TRUE(wstest::pump_until([&] { return (chooser = dialog_titled(title)) != nullptr; })) << title;
    wstest::pump_for(200);  // the folder is read in the background
    // An open dialog must not have answered yet, or the value checked below would not be the
    // user's choice.
    EXPECT_FALSE(reply.answered());
    c.user(chooser);
    ASSERT_TRUE(wstest::pump_until([&] { return reply.answered(); })) << c.options.dump();
    EXPECT_TRUE(reply.reply().ok);
    EXPECT_EQ(reply.reply().value, c.expected) << c.options.dump();
  }
  // Nobody responds to a dialog here, so the refusal has to come from checking the option types.
  for (const json& bad : {json{{"options", {{"multiple", "yes"}}}}, json{{"options", {{"filters", "*.app"}}}},
                          json{{"options", {{"title", 1}}}}}) {
    EXPECT_FALSE(ask([](auto& c, auto& s, auto& r) { platform::handle_file_dialog(nullptr, c, s, r); },
                     call("dialog", "open", bad))
                     .ok)
        << bad.dump();
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Has to run before any test, since the shared windows need GTK started and a display open. It
  // also takes GTK's own arguments out of the list before GoogleTest reads the rest.
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
