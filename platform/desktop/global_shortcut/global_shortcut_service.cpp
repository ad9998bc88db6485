/*
 * Runs global shortcuts on one thread that owns the X connection, the grabs and the table of
 * bindings. Other threads put tasks in a locked queue and write to an eventfd; the loop sleeps in
 * poll on that descriptor and the X socket, so either can wake it. Key events are reduced to a key
 * code and modifiers, looked up in the table and passed to the handler. The public methods are
 * thin wrappers that wait for their task, while the asynchronous entry only queues it and reports
 * through a callback. Handlers run on the same thread, so a slow one delays every shortcut and
 * call.
 */
#include "platform/desktop/global_shortcut/global_shortcut_service.h"

#include "platform/desktop/global_shortcut/x_error_trap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {
namespace {

// A bound combination as the X server sees it.
struct KeyCombo {
  KeyCode code = 0;
  unsigned modifiers = 0;
  // The ordering makes this usable as a map key: code first, then modifiers.
  auto operator<=>(const KeyCombo&) const = default;
};

// The text is kept because the handler is told it and because it is resolved again when the
// keyboard mapping changes.
struct Binding {
  std::string accelerator;
  ShortcutHandler handler;
};

}  // namespace

class GlobalShortcutService::Worker {
 public:
  explicit Worker(const std::string& display_name) {
    // A connection attempt can be turned away for a moment while the server
    // is busy with other clients coming and going: try a few times.
    for (int attempt = 0; attempt < 20 && !display_; ++attempt) {
      if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      display_ = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
    }
    if (!display_) throw GlobalShortcutError("cannot open the X display");
    // This must precede the first grab, since Xlib by default ends the process on an error such as
    // BadAccess.
    XErrorTrap::install(display_);
    root_ = DefaultRootWindow(display_);
    // Holding a key sends press, press, ..., release instead of pairs.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display_, True, &supported);
    wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The thread starts last because its loop uses the display and the eventfd at once.
    thread_ = std::thread([this] { loop(); });
  }

  // The grabs are released on the service's thread, which then sees stop_ and leaves its loop.
  // Only after the join may the descriptor and display be closed, as the loop uses both. Destroy
  // the service from another thread, since a thread cannot join itself.
  ~Worker() {
    run([this] {
      for (const auto& [combo, binding] : bindings_) ungrab(combo);
      bindings_.clear();
      XSync(display_, False);
      stop_ = true;
    });
    thread_.join();
    close(wake_);
    XErrorTrap::remove(display_);
    XCloseDisplay(display_);
  }

  // Runs `f` on the service's thread and answers its result (or throws its
  // exception). Called on that thread itself (from a handler), runs at once.
  template <class F>
  auto run(F f) -> decltype(f()) {
    // Waiting here would never end: the thread would wait for a task that only it can run.
    if (std::this_thread::get_id() == thread_.get_id()) return f();
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    {
      std::lock_guard lock(mutex_);
      // The queue holds just a reference to the local task, so this function must not return
      // before result.get() has the answer.
      queue_.emplace_back([&task] { task(); });
    }
    // Written after the push, so that the woken thread finds the task. Several writes add up in
    // the eventfd's counter and may cause one wake-up, which is enough because run_queued takes
    // the whole queue.
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wake_, &one, sizeof one);
    return result.get();
  }

  // Queues `task` behind the tasks queued before it, without waiting.
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = write(wake_, &one, sizeof one);
  }

  // --- everything below runs on the service's thread ---

  KeyCombo combo_of(const std::string& accelerator) {
    Accelerator acc = parse_accelerator(accelerator);
    KeyCode code = XKeysymToKeycode(display_, acc.keysym);
    // Xlib answers key code 0 for a keysym that no key produces.
    if (code == 0)
      throw GlobalShortcutError("the key of accelerator \"" + accelerator + "\" is not on this keyboard");
    return {code, acc.modifiers};
  }

  void bind(const std::string& accelerator, ShortcutHandler handler) {
    KeyCombo combo = combo_of(accelerator);
    auto it = bindings_.find(combo);
    if (it == bindings_.end()) {
      // The grab comes first: if it throws, no binding is recorded.
      grab(combo, accelerator);
      bindings_.emplace(combo, Binding{accelerator, std::move(handler)});
    } else {
      // The combination is already grabbed, so only the text and the handler change; the handler
      // hears the newest spelling.
      it->second = Binding{accelerator, std::move(handler)};  // the later registration decides
    }
  }

  void unbind(const std::string& accelerator) {
    KeyCombo combo = combo_of(accelerator);
    auto it = bindings_.find(combo);
    if (it == bindings_.end()) return;
    ungrab(combo);
    XSync(display_, False);
    bindings_.erase(it);
  }

  void unbind_all() {
    for (const auto& [combo, binding] : bindings_) ungrab(combo);
    XSync(display_, False);
    bindings_.clear();
    // A key still down at this point gets no "Released" later.
    held_.reset();
  }

  bool bound(const std::string& accelerator) { return bindings_.count(combo_of(accelerator)) > 0; }

 private:
  // The modifier bit that Num Lock sets, if the keyboard has Num Lock.
  unsigned numlock_mask() {
    unsigned mask = 0;
    XModifierKeymap* map = XGetModifierMapping(display_);
    KeyCode numlock = XKeysymToKeycode(display_, XK_Num_Lock);
    for (int mod = 0; map && numlock && mod < 8; ++mod)
      for (int k = 0; k < map->max_keypermod; ++k)
        if (map->modifiermap[mod * map->max_keypermod + k] == numlock) mask = 1u << mod;
    if (map) XFreeModifiermap(map);
    return mask;
  }

  // A key grab matches the modifier state exactly, so Ctrl+K alone would go unheard while Caps
  // Lock is on. With Num Lock on bit 16, the extras are 0, 2, 16 and 18.
  std::vector<unsigned> lock_variants() {
    unsigned numlock = numlock_mask();
    std::vector<unsigned> v = {0, LockMask};
    if (numlock) {
      v.push_back(numlock);
      v.push_back(numlock | LockMask);
    }
    return v;
  }

  // Grab requests have no reply; a refusal arrives later as an error. XSync waits until the server
  // has handled them all, and the reset beforehand keeps an older error from being blamed on this
  // grab. A failure gives up all variants, so a combination is never left half grabbed.
  void grab(const KeyCombo& combo, const std::string& accelerator) {
    XErrorTrap::reset(display_);
    for (unsigned extra : lock_variants())
      XGrabKey(display_, combo.code, combo.modifiers | extra, root_, False, GrabModeAsync,
               GrabModeAsync);
    XSync(display_, False);
    int error = XErrorTrap::first_error(display_);
    if (error == 0) return;
    ungrab(combo);  // the variants that did succeed
    XSync(display_, False);
    XErrorTrap::reset(display_);
    if (error == BadAccess)
      throw GlobalShortcutError("accelerator \"" + accelerator + "\" is taken by another application");
    throw GlobalShortcutError("accelerator \"" + accelerator + "\" cannot be bound (X error " +
                              std::to_string(error) + ")");
  }

  void ungrab(const KeyCombo& combo) {
    for (unsigned extra : lock_variants())
      XUngrabKey(display_, combo.code, combo.modifiers | extra, root_);
  }

  // The keyboard mapping changed (the server also says so when input
  // switches to another keyboard device, with nothing moved): a key name may
  // now sit on another key code. Bindings whose key moved are grabbed again
  // where it is now; one whose key is gone, or whose new combination another
  // client holds, is dropped. Bindings that did not move are left alone.
  void regrab_moved() {
    // All moved bindings leave the table before any is bound again. If A and Q swap codes 38 and
    // 24, rebinding A at once would find 24 still taken by Q and overwrite Q's binding.
    std::vector<std::pair<KeyCombo, Binding>> moved;
    for (auto it = bindings_.begin(); it != bindings_.end();) {
      std::optional<KeyCombo> now;
      try {
        now = combo_of(it->second.accelerator);
      } catch (const GlobalShortcutError&) {
      }
      if (now && *now == it->first) {
        ++it;
        continue;
      }
      moved.emplace_back(it->first, std::move(it->second));
      it = bindings_.erase(it);
    }
    if (moved.empty()) return;
    for (const auto& [combo, binding] : moved) {
      ungrab(combo);
      if (held_ && *held_ == combo) held_.reset();
    }
    XSync(display_, False);
    for (auto& [combo, binding] : moved) {
      try {
        bind(binding.accelerator, std::move(binding.handler));
      } catch (const GlobalShortcutError&) {
        // Dropped: is_registered answers false for it from now on.
      }
    }
  }

  void deliver(const KeyCombo& combo, const char* state) {
    auto it = bindings_.find(combo);
    // The binding can be gone by the time of the release, for instance when its handler
    // unregistered it on "Pressed".
    if (it == bindings_.end()) return;
    Binding binding = it->second;  // the handler may unregister itself
    // A binding may have no handler; its keys stay grabbed all the same.
    if (!binding.handler) return;
    try {
      binding.handler(binding.accelerator, state);
    } catch (const std::exception&) {
      // A failing handler must not end the service's thread.
    }
  }

  void dispatch(XEvent& event) {
    if (event.type == MappingNotify) {
      // Xlib caches the mapping, so it must be refreshed before regrab_moved asks for key codes,
      // or the old ones would come back.
      XRefreshKeyboardMapping(&event.xmapping);
      if (event.xmapping.request == MappingKeyboard || event.xmapping.request == MappingModifier)
        regrab_moved();
      return;
    }
    if (event.type != KeyPress && event.type != KeyRelease) return;
    const KeyCode code = static_cast<KeyCode>(event.xkey.keycode);
    if (event.type == KeyPress) {
      if (held_ && held_->code == code) return;  // auto-repeat of a held combination
      // The mask 0xFF keeps the eight modifier bits and drops mouse buttons and keyboard group.
      // Ctrl+K with Caps Lock and Num Lock on has state 4 + 2 + 16 = 22, which becomes 4 and so
      // matches the binding.
      unsigned mods = event.xkey.state & 0xFFu & ~(LockMask | numlock_mask());
      KeyCombo combo{code, mods};
      if (!bindings_.count(combo)) return;
      held_ = combo;
      deliver(combo, "Pressed");
    } else if (held_ && held_->code == code) {
      KeyCombo combo = *held_;
      held_.reset();
      deliver(combo, "Released");
    }
  }

  // Tasks run outside the lock, so a task or a handler may queue more without deadlock. Those wait
  // for the next round, for which their own write to the eventfd wakes the loop.
  void run_queued() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(queue_);
    }
    for (auto& t : tasks) t();
  }

  void loop() {
    const int xfd = ConnectionNumber(display_);
    while (!stop_) {
      // Xlib may already have read events into its own queue, for example during an XSync. Poll
      // would not report those, so they are drained before sleeping.
      while (!stop_ && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        dispatch(event);
      }
      if (stop_) break;
      pollfd fds[2] = {{xfd, POLLIN, 0}, {wake_, POLLIN, 0}};
      // An interrupted poll leaves revents unset, so the loop starts over.
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents & POLLIN) {
        std::uint64_t n;
        // Reading sets the counter back to zero; otherwise poll would return at once each time.
        [[maybe_unused]] auto r = read(wake_, &n, sizeof n);
      }
      run_queued();
    }
  }

  Display* display_ = nullptr;
  Window root_ = 0;
  int wake_ = -1;
  bool stop_ = false;  // only touched on the service's thread
  std::map<KeyCombo, Binding> bindings_;
  // The combination whose press was delivered and whose release is still awaited; empty when there
  // is none.
  std::optional<KeyCombo> held_;
  // Guards queue_ alone. The bindings and the held combination need no lock, as only the service's
  // thread works on them.
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  std::thread thread_;
};

GlobalShortcutService::GlobalShortcutService(const std::string& display_name)
    : worker_(std::make_unique<Worker>(display_name)) {}

GlobalShortcutService::~GlobalShortcutService() = default;

void GlobalShortcutService::register_shortcut(const std::string& accelerator, ShortcutHandler handler) {
  worker_->run([&] { worker_->bind(accelerator, std::move(handler)); });
}

// Called from another thread, each accelerator is a task of its own and other calls may run in
// between. Through handle_async the whole list runs within one task.
void GlobalShortcutService::register_all(const std::vector<std::string>& accelerators,
                                         ShortcutHandler handler) {
  std::string failures;
  for (const auto& a : accelerators) {
    try {
      register_shortcut(a, handler);
    } catch (const GlobalShortcutError& e) {
      failures += (failures.empty() ? "" : "; ") + std::string(e.what());
    }
  }
  if (!failures.empty()) throw GlobalShortcutError(failures);
}

void GlobalShortcutService::unregister(const std::string& accelerator) {
  worker_->run([&] { worker_->unbind(accelerator); });
}

void GlobalShortcutService::unregister_all() {
  worker_->run([&] { worker_->unbind_all(); });
}

// Throws, rather than answering false, for text that cannot be parsed or a key this keyboard
// lacks.
bool GlobalShortcutService::is_registered(const std::string& accelerator) {
  return worker_->run([&] { return worker_->bound(accelerator); });
}

void GlobalShortcutService::handle_async(std::string command, nlohmann::json args,
                                         ShortcutHandler handler, Done done) {
  // The body runs on the service's thread, so the calls to run() inside handle() execute directly.
  // The lambda is mutable so that it can move the handler out.
  worker_->post([this, command = std::move(command), args = std::move(args),
                 handler = std::move(handler), done = std::move(done)]() mutable {
    auto attempt = [&]() -> Result<nlohmann::json> {
      try {
        return handle(command, args, std::move(handler));
      } catch (const std::exception& e) {
        return Result<nlohmann::json>::failure(e.what());
      }
    };
    Result<nlohmann::json> result = attempt();
    // Called outside the try block, so an exception from `done` cannot lead to a second call with
    // a failure.
    if (done) done(std::move(result));
  });
}

nlohmann::json GlobalShortcutService::handle(const std::string& command, const nlohmann::json& args,
                                             ShortcutHandler handler) {
  if (!args.is_object()) throw GlobalShortcutError("arguments must be an object");
  auto text = [&](const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_string())
      throw GlobalShortcutError(std::string("missing text argument \"") + key + "\"");
    return it->get<std::string>();
  };
  if (command == "register") {
    register_shortcut(text("shortcut"), std::move(handler));
    return nullptr;
  }
  if (command == "register_all") {
    auto it = args.find("shortcuts");
    if (it == args.end() || !it->is_array()) throw GlobalShortcutError("missing list \"shortcuts\"");
    // The whole list is checked before the first registration, so one entry that is not text means
    // nothing is bound.
    std::vector<std::string> list;
    for (const auto& s : *it) {
      if (!s.is_string()) throw GlobalShortcutError("shortcuts must be texts");
      list.push_back(s.get<std::string>());
    }
    register_all(list, std::move(handler));
    return nullptr;
  }
  if (command == "unregister") {
    unregister(text("shortcut"));
    return nullptr;
  }
  if (command == "unregister_all") {
    unregister_all();
    return nullptr;
  }
  if (command == "is_registered") return is_registered(text("shortcut"));
  throw GlobalShortcutError("unknown global shortcut command: " + command);
}

}  // namespace platform
