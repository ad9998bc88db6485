/*
 * Passes bridge calls on to one shared shortcut service and keeps a ledger of which window bound
 * which combination. A call opens the service if needed, updates the ledger and queues the
 * command; the answer is sent later, from the service's thread. Releasing a window takes its
 * entries out of the ledger and queues an unregister for each. Both returned functions share the
 * service and the ledger, which live as long as either function does.
 */
#include "platform/desktop/global_shortcut/global_shortcut_bridge_service.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Opened once, on first use, so that a run without X fails only the calls.
class LazyService {
 public:
  explicit LazyService(std::string display_name) : display_name_(std::move(display_name)) {}
  GlobalShortcutService& get() {
    std::lock_guard lock(mutex_);
    // If the constructor throws, service_ stays null and the next call tries again. The lock keeps
    // two first calls from opening two connections.
    if (!service_) service_ = std::make_unique<GlobalShortcutService>(display_name_);
    return *service_;
  }

 private:
  std::string display_name_;
  std::mutex mutex_;
  std::unique_ptr<GlobalShortcutService> service_;
};

// Which window's pages bound each combination, as the calls were queued (so
// a release queued later runs after them). Keyed by the combination, since
// "CmdOrCtrl+K" and "CommandOrControl+K" are one binding.
class Owners {
 public:
  void note(const std::string& command, const nlohmann::json& args, const std::string& label) {
    std::lock_guard lock(mutex_);
    if (!args.is_object()) return;
    if (command == "unregister_all") {
      owners_.clear();
    } else if (command == "register" || command == "unregister") {
      // A missing "shortcut" becomes a JSON null, which note_one ignores as it does any value that
      // is not text.
      note_one(command, args.value("shortcut", nlohmann::json()), label);
    } else if (command == "register_all") {
      const auto& list = args.value("shortcuts", nlohmann::json::array());
      if (list.is_array())
        for (const auto& accelerator : list) note_one("register", accelerator, label);
    }
  }

  // Forgets and answers the accelerators that the pages of `label` bound.
  std::vector<std::string> take(const std::string& label) {
    std::lock_guard lock(mutex_);
    std::vector<std::string> taken;
    for (auto it = owners_.begin(); it != owners_.end();) {
      if (it->second.label == label) {
        taken.push_back(it->second.accelerator);
        it = owners_.erase(it);
      } else {
        ++it;
      }
    }
    return taken;
  }

 private:
  struct Owner {
    std::string accelerator;
    std::string label;
  };

  // Registering a combination that another window holds moves it to the new label, as the service
  // also lets the later registration decide. Unregistering removes the entry whichever window made
  // it. "CmdOrCtrl+K" and "CommandOrControl+K" both become the key {ControlMask, XK_k}.
  void note_one(const std::string& command, const nlohmann::json& accelerator, const std::string& label) {
    if (!accelerator.is_string()) return;
    const std::string text = accelerator.get<std::string>();
    std::pair<unsigned, unsigned long> key;
    try {
      Accelerator parsed = parse_accelerator(text);
      key = {parsed.modifiers, parsed.keysym};
    } catch (const GlobalShortcutError&) {
      return;  // refused by the service too: nothing is bound
    }
    if (command == "register") owners_[key] = Owner{text, label};
    else owners_.erase(key);
  }

  std::mutex mutex_;
  std::map<std::pair<unsigned, unsigned long>, Owner> owners_;
};

}  // namespace

GlobalShortcutBridge make_global_shortcut_bridge(bridge::EventBus& events, std::string display_name) {
  auto lazy = std::make_shared<LazyService>(std::move(display_name));
  auto owners = std::make_shared<Owners>();
  // The event bus is held by plain pointer, so it must outlive the handler.
  ServiceHandler handler = [lazy, owners, events = &events](const bridge::Call& call, const bridge::Scope&,
                                                            const bridge::Responder& respond) {
    try {
      ShortcutHandler handler;
      const std::string label = call.origin.window_label;
      // Without a sink the shortcut handler stays empty: the combination is still bound, but its
      // presses are told to no one.
      if (EventSink sink = event_sink(*events, call)) {
        handler = [sink](const std::string& accelerator, const std::string& state) {
          sink({{"shortcut", accelerator}, {"state", state}});
        };
      }
      // Opening comes before noting, so a call that fails for want of an X server leaves no entry
      // in the ledger.
      GlobalShortcutService& service = lazy->get();
      owners->note(call.command, call.args.value(), label);
      service.handle_async(call.command, call.args.value(), std::move(handler),
                           [respond](Result<nlohmann::json> result) {
                             if (result) respond.resolve(std::move(result.value()));
                             else respond.reject(result.message());
                           });
    } catch (const std::exception& e) {
      respond.reject(e.what());
    }
  };
  auto release = [lazy, owners](const std::string& label) {
    const std::vector<std::string> accelerators = owners->take(label);
    // Returning here keeps the release of a window without bindings from opening an X connection.
    if (accelerators.empty()) return;
    try {
      // These are queued without waiting, so they run behind the calls already queued, and their
      // results are dropped.
      for (const auto& accelerator : accelerators)
        lazy->get().handle_async("unregister", {{"shortcut", accelerator}}, {}, [](const Result<nlohmann::json>&) {});
    } catch (const std::exception&) {
      // No X server: nothing was ever grabbed.
    }
  };
  return {std::move(handler), std::move(release)};
}

ServiceHandler global_shortcut_bridge_service(bridge::EventBus& events, std::string display_name) {
  return make_global_shortcut_bridge(events, std::move(display_name)).handler;
}

}  // namespace platform
