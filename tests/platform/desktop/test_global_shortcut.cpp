// Global shortcuts against a real X server (Xvfb), keys pressed through
// XTest by a client of its own.
// GoogleTest first: X11's headers define macros (None, Bool) that clash with it.
#include <gtest/gtest.h>

#include "platform/desktop/global_shortcut/accelerator.h"
#include "platform/desktop/global_shortcut/global_shortcut_service.h"
#include "platform/desktop/global_shortcut/global_shortcut_bridge_service.h"
#include "tests/support/error_of.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::GlobalShortcutError;
using platform::GlobalShortcutService;

// Pins the template to this service's error type, so a test passes only a callable and compares
// the resulting message text.
constexpr auto error_of = &test_support::error_of<GlobalShortcutError>;

// What the handlers heard: "<tag> <accelerator> <state>".
class Heard {
 public:
  // The returned handler copies the tag but keeps a bare pointer to this object, so the object
  // must stay alive for as long as the handler can still be called.
  platform::ShortcutHandler handler(const std::string& tag) {
    return [this, tag](const std::string& accelerator, const std::string& state) {
      // The event is added under the same mutex that wait_for holds while it checks the count, so
      // a handler on another thread cannot slip an event in unseen between that check and the
      // sleep.
      std::lock_guard lock(mutex_);
      events_.push_back(tag + " " + accelerator + " " + state);
      changed_.notify_all();
    };
  }
  // Waits (bounded) until `n` events arrived; answers all of them.
  std::vector<std::string> wait_for(size_t n,
                                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so events that came earlier count at once. On a
    // timeout the call still returns what did arrive, and the caller's comparison then fails
    // showing the short list.
    changed_.wait_for(lock, limit, [&] { return events_.size() >= n; });
    return events_;
  }
  // wait_for counts from the start of the list and consumes nothing, so a test with a second phase
  // has to clear first or old events would satisfy the new count.
  void clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

// Another X client: presses keys through XTest and can hold grabs of its own.
class OtherClient {
 public:
  OtherClient() {
    // Connections are now and then turned away for a moment; try again.
    for (int attempt = 0; attempt < 20 && !display_; ++attempt) {
      // The first attempt runs at once and each later one sleeps first, which adds at most 19 x 10
      // = 190 ms.
      if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      display_ = XOpenDisplay(nullptr);
    }
  }
  ~OtherClient() {
    // XCloseDisplay must not be given a null display. Closing the connection also makes the server
    // drop the key grabs this client still holds, so they do not reach into the next test.
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  Display* display() const { return display_; }

  // XTest takes key codes, so the symbol is translated through the current mapping. The request
  // may stay in Xlib's output buffer until the caller syncs, as press does.
  void key(KeySym sym, bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, CurrentTime);
  }
  // Presses the modifiers and the key, then lets go in reverse order.
  void press(std::vector<KeySym> keys) {
    // The modifiers must come first in the list: for {Control_L, Shift_L, k} the server already
    // has Control and Shift down when k arrives, and k is released before either of them.
    for (KeySym k : keys) key(k, true);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) key(*it, false);
    // After this the server has processed the presses, but the service may not have called its
    // handlers yet, so tests follow up with wait_for.
    XSync(display_, False);
  }

 private:
  Display* display_ = nullptr;
};

// Each test gets a fresh client, service and recorder, but all of them talk to the same X server.
// Lock states and the key mapping live in that server and outlast a test, so a test that changes
// them has to put them back.
class GlobalShortcut : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here returns from SetUp before the service is built, and GoogleTest then leaves out
    // the test body, so no test runs with a null service.
    if (!getenv("DISPLAY") || !other.ok()) GTEST_SKIP() << "no X display";
    service = std::make_unique<GlobalShortcutService>();
  }
  OtherClient other;
  // Held by pointer so that it is built only once a display is known to exist, and so that the
  // bridge tests can drop it with reset().
  std::unique_ptr<GlobalShortcutService> service;
  Heard heard;
};

TEST_F(GlobalShortcut, PressAndReleaseReachTheHandler) {
  service->register_shortcut("CommandOrControl+Shift+K", heard.handler("h"));
  EXPECT_TRUE(service->is_registered("CommandOrControl+Shift+K"));
  EXPECT_TRUE(service->is_registered("CmdOrCtrl+Shift+K"));  // the same combination
  EXPECT_FALSE(service->is_registered("CommandOrControl+K"));
  other.press({XK_Control_L, XK_Shift_L, XK_k});
  // The handler is given the accelerator as it was spelled at registration, and one press yields
  // exactly two events, Pressed and then Released.
  EXPECT_EQ(heard.wait_for(2), (std::vector<std::string>{"h CommandOrControl+Shift+K Pressed",
                                                        "h CommandOrControl+Shift+K Released"}));
}

TEST_F(GlobalShortcut, CapsLockAndNumLockDoNotHideTheCombination) {
  service->register_shortcut("Alt+F7", heard.handler("h"));
  other.press({XK_Caps_Lock});  // locks
  other.press({XK_Num_Lock});
  // The server matches a key grab on the exact modifier state, and both locks add bits of their
  // own to it. A grab for Alt alone would miss this press.
  other.press({XK_Alt_L, XK_F7});
  other.press({XK_Caps_Lock});  // unlocks
  other.press({XK_Num_Lock});
  EXPECT_EQ(heard.wait_for(2),
            (std::vector<std::string>{"h Alt+F7 Pressed", "h Alt+F7 Released"}));
}

TEST_F(GlobalShortcut, TheLaterRegistrationOfAnAcceleratorDecides) {
  service->register_shortcut("CommandOrControl+Alt+Up", heard.handler("first"));
  service->register_shortcut("CmdOrCtrl+Alt+Up", heard.handler("second"));
  other.press({XK_Control_L, XK_Alt_L, XK_Up});
  // Comparing the whole list shows two things: the first handler stays silent, and the reported
  // spelling is that of the later registration.
  EXPECT_EQ(heard.wait_for(2), (std::vector<std::string>{"second CmdOrCtrl+Alt+Up Pressed",
                                                        "second CmdOrCtrl+Alt+Up Released"}));
  // One binding: unregistering once frees the combination for another client.
  service->unregister("CommandOrControl+Alt+Up");
  EXPECT_FALSE(service->is_registered("CommandOrControl+Alt+Up"));
  // Xlib's default error handler ends the process, so a refused grab would kill the whole test
  // run. This one ignores the error and leaves the verdict to the expectation below.
  XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XGrabKey(other.display(), XKeysymToKeycode(other.display(), XK_Up), ControlMask | Mod1Mask,
           DefaultRootWindow(other.display()), False, GrabModeAsync, GrabModeAsync);
  // X errors arrive asynchronously and the error handler is process-wide, so the reply to the grab
  // has to be in before the old handler goes back.
  XSync(other.display(), False);
  XSetErrorHandler(old);
  // The refusal proves that the other client got its grab, and so that the single unregister above
  // had released the combination.
  EXPECT_EQ(error_of([&] { service->register_shortcut("CommandOrControl+Alt+Up", heard.handler("x")); }),
            "accelerator \"CommandOrControl+Alt+Up\" is taken by another application");
}

TEST_F(GlobalShortcut, UnregisterOneOrAll) {
  service->register_shortcut("CommandOrControl+Shift+1", heard.handler("one"));
  service->register_shortcut("CommandOrControl+Shift+2", heard.handler("two"));
  service->register_shortcut("Shift+F9", heard.handler("sentinel"));
  service->unregister("CommandOrControl+Shift+1");
  service->unregister("CommandOrControl+Shift+5");  // never bound: nothing happens
  // The unbound combination is pressed first. Had it still been bound, its events would stand
  // ahead of those of "two" in the list.
  other.press({XK_Control_L, XK_Shift_L, XK_1});
  other.press({XK_Control_L, XK_Shift_L, XK_2});
  EXPECT_EQ(heard.wait_for(2), (std::vector<std::string>{"two CommandOrControl+Shift+2 Pressed",
                                                        "two CommandOrControl+Shift+2 Released"}));
  // Without this the two events of the first phase would satisfy the next wait_for(2) at once.
  heard.clear();
  service->unregister_all();
  EXPECT_FALSE(service->is_registered("CommandOrControl+Shift+2"));
  EXPECT_FALSE(service->is_registered("Shift+F9"));
  // The events of a press reach the server's clients in order: once a later
  // binding has heard its press, the earlier unbound press is known lost.
  service->register_shortcut("Shift+F10", heard.handler("after"));
  other.press({XK_Control_L, XK_Shift_L, XK_2});
  other.press({XK_Shift_L, XK_F9});
  other.press({XK_Shift_L, XK_F10});
  // Neither "two" nor "sentinel" may appear here, although both of their combinations were pressed
  // before Shift+F10.
  EXPECT_EQ(heard.wait_for(2),
            (std::vector<std::string>{"after Shift+F10 Pressed", "after Shift+F10 Released"}));
}

TEST_F(GlobalShortcut, ACombinationTakenByAnotherClientIsRefusedAndOthersStayBound) {
  XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // The other client takes Ctrl+Alt+J before the service asks for it, since the server refuses
  // whichever client grabs second.
  XGrabKey(other.display(), XKeysymToKeycode(other.display(), XK_j), ControlMask | Mod1Mask,
           DefaultRootWindow(other.display()), False, GrabModeAsync, GrabModeAsync);
  XSync(other.display(), False);
  XSetErrorHandler(old);

  service->register_shortcut("Alt+Shift+Period", heard.handler("kept"));
  EXPECT_EQ(error_of([&] { service->register_shortcut("CommandOrControl+Alt+J", heard.handler("x")); }),
            "accelerator \"CommandOrControl+Alt+J\" is taken by another application");
  EXPECT_FALSE(service->is_registered("CommandOrControl+Alt+J"));
  // register_all does not stop at the first failure: it joins the messages with "; " in list order
  // and keeps what could be bound. Here J is taken, Slash is bound and Nope is unknown.
  EXPECT_EQ(error_of([&] {
              service->register_all({"CommandOrControl+Alt+J", "Alt+Shift+Slash", "Alt+Nope"},
                                    heard.handler("all"));
            }),
            "accelerator \"CommandOrControl+Alt+J\" is taken by another application; "
            "unknown key \"Nope\" in accelerator \"Alt+Nope\"");
  EXPECT_TRUE(service->is_registered("Alt+Shift+Slash"));
  // The binding made before both failures must still work, so a refused registration may not
  // disturb its neighbours.
  other.press({XK_Alt_L, XK_Shift_L, XK_period});
  EXPECT_EQ(heard.wait_for(2), (std::vector<std::string>{"kept Alt+Shift+Period Pressed",
                                                        "kept Alt+Shift+Period Released"}));
}

TEST_F(GlobalShortcut, AHandlerMayUnregisterItself) {
  // The handler calls back into the service while the service is still calling it. This test hangs
  // or fails if the service cannot take such a nested call.
  service->register_shortcut("CommandOrControl+F8", [&](const std::string& a, const std::string& s) {
    heard.handler("h")(a, s);
    if (s == "Pressed") service->unregister(a);
  });
  other.press({XK_Control_L, XK_F8});
  // Only the press is awaited, because the binding is removed during it and no release is
  // expected.
  EXPECT_EQ(heard.wait_for(1), std::vector<std::string>{"h CommandOrControl+F8 Pressed"});
  EXPECT_FALSE(service->is_registered("CommandOrControl+F8"));
}

TEST_F(GlobalShortcut, JsonCommands) {
  service->handle("register", {{"shortcut", "Alt+Shift+Space"}}, heard.handler("j"));
  EXPECT_EQ(service->handle("is_registered", {{"shortcut", "Alt+Shift+Space"}}), true);
  service->handle("unregister_all", nlohmann::json::object());
  EXPECT_EQ(service->handle("is_registered", {{"shortcut", "Alt+Shift+Space"}}), false);
  // An argument of the wrong type, here the number 1, is reported as a missing text argument.
  EXPECT_EQ(error_of([&] { service->handle("register", {{"shortcut", 1}}); }),
            "missing text argument \"shortcut\"");
  EXPECT_EQ(error_of([&] { service->handle("press", nlohmann::json::object()); }),
            "unknown global shortcut command: press");
}

TEST_F(GlobalShortcut, ABindingFollowsItsKeyWhenTheKeyboardMappingChanges) {
  Display* d = other.display();
  int min_code = 0, max_code = 0;
  XDisplayKeycodes(d, &min_code, &max_code);
  // A key code without symbols takes over F6.
  int per = 0;
  // The table is flat, with `per` symbols for each key code, and the row of a code starts at (code
  // - min_code) * per. With min_code 8 and per 7, code 10 owns entries 14 to 20.
  KeySym* map = XGetKeyboardMapping(d, min_code, max_code - min_code + 1, &per);
  int spare = 0;
  // Searches from the highest code down and stops at the first one whose whole row is NoSymbol.
  // Zero can stand for "none found" because X key codes start at 8.
  for (int code = max_code; code >= min_code && !spare; --code) {
    bool empty = true;
    for (int i = 0; i < per; ++i) empty = empty && map[(code - min_code) * per + i] == NoSymbol;
    if (empty) spare = code;
  }
  if (!spare) {
    // GTEST_SKIP returns from the test, so the table has to be freed before it.
    XFree(map);
    GTEST_SKIP() << "no free key code";
  }
  // Looked up before the mapping changes, since afterwards XK_F6 leads to the spare code.
  const KeyCode old_code = XKeysymToKeycode(d, XK_F6);
  // Both keys' symbols as they were, to put back exactly.
  std::vector<KeySym> old_syms(map + (old_code - min_code) * per, map + (old_code - min_code + 1) * per);
  std::vector<KeySym> spare_syms(map + (spare - min_code) * per, map + (spare - min_code + 1) * per);
  XFree(map);

  service->register_shortcut("Alt+F6", heard.handler("h"));
  KeySym f6 = XK_F6, none = NoSymbol;
  // F6 is put on the spare code before it is taken off the old one, so at no point is the symbol
  // without a key.
  XChangeKeyboardMapping(d, spare, 1, &f6, 1);
  XChangeKeyboardMapping(d, old_code, 1, &none, 1);
  XSync(d, False);
  // The service hears the change on its own connection; its is-registered
  // answer comes after it has handled everything that arrived before.
  for (int i = 0; i < 200 && XKeysymToKeycode(d, XK_F6) != spare; ++i) {
    XRefreshKeyboardMapping(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  bool bound = false;
  // The service may not have moved its grab yet when the first press comes, so the press is
  // repeated, with up to 200 waits of 50 ms. Events pile up across rounds, hence the test for at
  // least two.
  for (int i = 0; i < 200 && !bound; ++i) {
    other.key(XK_Alt_L, true);
    // Sent by raw key code, because the point is that this very key now triggers the binding.
    XTestFakeKeyEvent(d, spare, True, CurrentTime);
    XTestFakeKeyEvent(d, spare, False, CurrentTime);
    other.key(XK_Alt_L, false);
    XSync(d, False);
    bound = heard.wait_for(2, std::chrono::milliseconds(50)).size() >= 2;
  }
  // EXPECT rather than ASSERT: a failure must not leave the test before the keyboard is restored
  // below.
  EXPECT_TRUE(bound);
  EXPECT_TRUE(service->is_registered("Alt+F6"));
  // Put the keyboard back for the other tests.
  XChangeKeyboardMapping(d, old_code, per, old_syms.data(), 1);
  XChangeKeyboardMapping(d, spare, per, spare_syms.data(), 1);
  // Makes sure the server has carried out the restoring requests before this test ends.
  XSync(d, False);
}

TEST_F(GlobalShortcut, QueuedCallsRunInTheOrderTheyWereMade) {
  // As a page does it: ask, unbind, bind, without waiting in between.
  Heard answers;
  // Turns an answer into an event line "<tag> <json> <message>". A success has an empty message,
  // so its line ends in a space, as in "asked true ".
  auto done = [&](const std::string& tag) {
    return [&answers, tag](platform::Result<nlohmann::json> result) {
      answers.handler(tag)(result ? result.value().dump() : "null", result.message());
    };
  };
  service->register_shortcut("Alt+Shift+F3", heard.handler("old"));
  // Queued ahead of the unregister, so it must still see the old binding and answer true.
  service->handle_async("is_registered", {{"shortcut", "Alt+Shift+F3"}}, {}, done("asked"));
  service->handle_async("unregister", {{"shortcut", "Alt+Shift+F3"}}, {}, done("unbound"));
  service->handle_async("register", {{"shortcut", "Alt+Shift+F3"}}, heard.handler("new"), done("bound"));
  service->handle_async("register", {{"shortcut", "Alt+Bogus"}}, {}, done("refused"));
  // The order of the lines shows the order of execution, and a refused call is answered in its
  // turn. Waiting for all four also ensures that the new binding is in place before the press, and
  // that no callback is left to use the local `answers`.
  EXPECT_EQ(answers.wait_for(4), (std::vector<std::string>{
                                     "asked true ", "unbound null ", "bound null ",
                                     "refused null unknown key \"Bogus\" in accelerator \"Alt+Bogus\""}));
  other.press({XK_Alt_L, XK_Shift_L, XK_F3});
  EXPECT_EQ(heard.wait_for(2),
            (std::vector<std::string>{"new Alt+Shift+F3 Pressed", "new Alt+Shift+F3 Released"}));
}

TEST_F(GlobalShortcut, ThroughTheBridgeAPressReachesTheRegisteringWindow) {
  // This test goes through the bridge alone, so the fixture's service and its X connection are
  // dropped first.
  service.reset();
  Heard delivered;
  platform::bridge::EventBus bus(
      [&](std::uint64_t, const std::string& message) { delivered.handler("bus")(message, ""); });
  // The window id, the label and the event name have to agree with the call made below, or the
  // press would have no listener to go to.
  bus.listen(3, "main", "shortcut-7", std::nullopt);
  auto handler = platform::global_shortcut_bridge_service(bus);
  Heard replies;
  platform::bridge::Responder respond([&](platform::bridge::Reply r) {
    replies.handler(r.ok ? "ok" : "rejected")(r.value.dump(), "");
  });
  platform::bridge::Call call{"global_shortcut", "register",
                              platform::bridge::CallArgs::json(
                                  {{"shortcut", "CommandOrControl+Shift+F2"}, {"event", "shortcut-7"}}),
                              {3, "main", true}};
  handler(call, {}, respond);
  // The reply must be in before the keys are pressed, since a press that reaches the server ahead
  // of the grab would be lost.
  ASSERT_EQ(replies.wait_for(1), std::vector<std::string>{"ok null "});
  other.press({XK_Control_L, XK_Shift_L, XK_F2});  // (Ctrl+Alt+F-keys switch consoles)
  auto events = delivered.wait_for(2);
  // ASSERT, because both entries are indexed below.
  ASSERT_EQ(events.size(), 2u);
  // Cuts the JSON out of "bus <message> ": four characters in front and one space behind. For "bus
  // {} ", 7 long, this is substr(4, 2), which gives "{}".
  auto first = nlohmann::json::parse(events[0].substr(4, events[0].size() - 5));
  EXPECT_EQ(first["event"], "shortcut-7");
  EXPECT_EQ(first["payload"], (nlohmann::json{{"shortcut", "CommandOrControl+Shift+F2"}, {"state", "Pressed"}}));
  EXPECT_NE(events[1].find("Released"), std::string::npos);
}

TEST_F(GlobalShortcut, ReleasingAWindowDropsOnlyTheBindingsItsPagesMade) {
  service.reset();
  platform::bridge::EventBus bus([](std::uint64_t, const std::string&) {});
  auto bridge = platform::make_global_shortcut_bridge(bus);
  Heard replies;
  // Each call carries window id 3 and only the label differs, so the label is what tells the
  // owners of the bindings apart in this test.
  auto call = [&](const std::string& label, const std::string& command, nlohmann::json args) {
    platform::bridge::Responder respond([&](platform::bridge::Reply r) {  // one answer each
      replies.handler(r.ok ? "ok" : "rejected")(r.value.dump(), "");
    });
    bridge.handler({"global_shortcut", command, platform::bridge::CallArgs::json(std::move(args)), {3, label, true}},
                   {}, respond);
  };
  call("main", "register", {{"shortcut", "CmdOrCtrl+Shift+F4"}});
  call("main", "register_all", {{"shortcuts", {"Alt+Shift+F5", "Alt+Shift+F6"}}});
  // "main" gives up one of its three bindings itself, so the later release has to cope with a list
  // that has already shrunk.
  call("main", "unregister", {{"shortcut", "Alt+Shift+F6"}});
  call("palette", "register", {{"shortcut", "Alt+Shift+F7"}});
  // All four calls have to be answered before the release, or a late registration could be made
  // after it.
  ASSERT_EQ(replies.wait_for(4).size(), 4u);

  // Drops F4 and F5, which "main" still holds, and must leave F7, which belongs to "palette".
  bridge.release_window("main");
  bridge.release_window("gone");  // a window that bound nothing
  replies.clear();
  for (const char* accelerator : {"CommandOrControl+Shift+F4", "Alt+Shift+F5", "Alt+Shift+F7"})
    call("palette", "is_registered", {{"shortcut", accelerator}});
  // F4 was bound as CmdOrCtrl and is asked for as CommandOrControl, so the first false holds for
  // the combination and not just for one spelling.
  EXPECT_EQ(replies.wait_for(3), (std::vector<std::string>{"ok false ", "ok false ", "ok true "}));

  // The window's next page binds the same combination again.
  replies.clear();
  call("main", "register", {{"shortcut", "CommandOrControl+Shift+F4"}});
  call("main", "is_registered", {{"shortcut", "CommandOrControl+Shift+F4"}});
  // "ok null " shows that the release really freed the combination, since registering it again is
  // accepted.
  EXPECT_EQ(replies.wait_for(2), (std::vector<std::string>{"ok null ", "ok true "}));
}

TEST(Accelerator, NamesOfKeysAndModifiers) {
  // One row per accepted name. A letter gives the lower-case symbol in either case, so both "A"
  // and "k" map to unshifted keysyms, and Shift shows up only in the modifier mask.
  struct Case {
    const char* text;
    unsigned modifiers;
    KeySym keysym;
  } cases[] = {
      {"CommandOrControl+Alt+Shift+A", ControlMask | Mod1Mask | ShiftMask, XK_a},
      {"CmdOrCtrl+k", ControlMask, XK_k},
      {"Shift+9", ShiftMask, XK_9},
      {"F1", 0, XK_F1},
      {"CommandOrControl+F12", ControlMask, XK_F12},
      {"F24", 0, XK_F24},
      {"Alt+Up", Mod1Mask, XK_Up},
      {"Alt+Down", Mod1Mask, XK_Down},
      {"Left", 0, XK_Left},
      {"Right", 0, XK_Right},
      {"Alt+Space", Mod1Mask, XK_space},
      {"Alt+Enter", Mod1Mask, XK_Return},
      {"Escape", 0, XK_Escape},
      {"Alt+Backspace", Mod1Mask, XK_BackSpace},
      {"Alt+Tab", Mod1Mask, XK_Tab},
      {"Capslock", 0, XK_Caps_Lock},
      {"Alt+Semicolon", Mod1Mask, XK_semicolon},
      {"Alt+Equal", Mod1Mask, XK_equal},
      {"Alt+Comma", Mod1Mask, XK_comma},
      {"Alt+Minus", Mod1Mask, XK_minus},
      {"Alt+Period", Mod1Mask, XK_period},
      {"Alt+Slash", Mod1Mask, XK_slash},
      {"Alt+Backquote", Mod1Mask, XK_grave},
      {"Alt+BracketLeft", Mod1Mask, XK_bracketleft},
      {"Alt+Backslash", Mod1Mask, XK_backslash},
      {"Alt+BracketRight", Mod1Mask, XK_bracketright},
      {"Alt+Quote", Mod1Mask, XK_apostrophe},
      {"Alt+num0", Mod1Mask, XK_KP_0},
      {"Alt+num9", Mod1Mask, XK_KP_9},
      {"Alt+nummult", Mod1Mask, XK_KP_Multiply},
      {"Alt+numadd", Mod1Mask, XK_KP_Add},
      {"Alt+numsub", Mod1Mask, XK_KP_Subtract},
      {"Alt+numdec", Mod1Mask, XK_KP_Decimal},
      {"Alt+numdiv", Mod1Mask, XK_KP_Divide},
      {"Alt+End", Mod1Mask, XK_End},
      {"Alt+Home", Mod1Mask, XK_Home},
      {"Alt+Insert", Mod1Mask, XK_Insert},
      {"Alt+Delete", Mod1Mask, XK_Delete},
      {"Numlock", 0, XK_Num_Lock},
      {"Scrolllock", 0, XK_Scroll_Lock},
  };
  for (const auto& c : cases) {
    auto acc = platform::parse_accelerator(c.text);
    // The text is added to the message because the loop goes on after a mismatch, and it names the
    // failing row.
    EXPECT_EQ(acc.modifiers, c.modifiers) << c.text;
    EXPECT_EQ(acc.keysym, c.keysym) << c.text;
  }
  // Rows that must be refused with an exact message. They probe the edges of the numbered keys
  // (F0, F25, num10), a leading zero (F01), and empty parts: "CommandOrControl++A" splits into
  // "CommandOrControl", "" and "A".
  struct Bad {
    const char* text;
    const char* message;
  } bad[] = {
      {"", "empty accelerator"},
      {"CommandOrControl+Shift", "accelerator \"CommandOrControl+Shift\" names no key"},
      {"CommandOrControl+Alt+Shift+A+B",
       "accelerator \"CommandOrControl+Alt+Shift+A+B\" names more than one key"},
      {"CommandOrControl+Foo", "unknown key \"Foo\" in accelerator \"CommandOrControl+Foo\""},
      {"CommandOrControl++A", "accelerator \"CommandOrControl++A\" has an empty part"},
      {"A+", "accelerator \"A+\" has an empty part"},
      {"F0", "unknown key \"F0\" in accelerator \"F0\""},
      {"F25", "unknown key \"F25\" in accelerator \"F25\""},
      {"F01", "unknown key \"F01\" in accelerator \"F01\""},
      {"num10", "unknown key \"num10\" in accelerator \"num10\""},
  };
  for (const auto& b : bad)
    EXPECT_EQ(error_of([&] { platform::parse_accelerator(b.text); }), b.message) << b.text;
}

}  // namespace
