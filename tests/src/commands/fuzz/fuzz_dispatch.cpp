// Any bytes as a page's call through the whole host side: message parsing,
// routing, the permission test, the host commands' handlers and argument
// decoding.
// Every call gets exactly one answer, and a body runs only with arguments
// that decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string_view>

#include "platform/bridge/event_bus.h"
#include "platform/bridge/message.h"
#include "platform/bridge/router.h"
#include "src/commands/command_handler.h"
#include "src/app_context/permissions.h"

namespace {

struct Host {
  std::deque<std::function<void()>> tasks;
  platform::bridge::EventBus bus{[](std::uint64_t, const std::string&) {}};
  platform::bridge::Router router{vormix::page_permissions()};

  Host() {
    const platform::WorkRunner spawn = [this](std::function<void()> t) { tasks.push_back(std::move(t)); };
    for (const auto& command : vormix::host_commands()) {
      auto body = [&command](const vormix::CommandInput& in) {
        if (in.arguments.size() != command.arguments.size()) std::abort();
        return platform::bridge::Reply::resolve(nullptr);
      };
      router.register_command(std::string(command.name),
                              vormix::command_handler(command, body, platform::AppHandle(), spawn));
    }
    router.register_service("event", [this](const auto& call, const auto& scope, const auto& r) {
      bus.handle(call, scope, r);
    });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Host host;
  if (size == 0) return 0;
  // The first byte picks the caller: window label and origin.
  static const char* kLabels[] = {"main", "palette", "oauth-window", "other"};
  const char* label = kLabels[data[0] & 3];
  bool local = (data[0] & 4) != 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  auto parsed = platform::bridge::parse_message(text);
  if (!parsed) return 0;
  parsed.value().origin = {1 + (data[0] & 3u), label, local};
  int answers = 0;
  {
    platform::bridge::Responder respond([&answers](platform::bridge::Reply reply) {
      ++answers;
      platform::bridge::encode_reply(reply);
    });
    host.router.route(parsed.value(), respond);
  }
  while (!host.tasks.empty()) {
    auto task = std::move(host.tasks.front());
    host.tasks.pop_front();
    task();
  }
  if (answers != 1) std::abort();
  host.bus.forget(1 + (data[0] & 3u));
  return 0;
}
