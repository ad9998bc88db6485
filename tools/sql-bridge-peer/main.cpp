// sql-bridge-peer: the host's SQL bridge service driven through stdin and
// stdout, one JSON object per line, so page tests run their statements on the
// connections, settings and checks the program gives its pages.
//
// In:  {"id": n, "bridge": b, "command": c, "args": {...}}
// Out: {"id": n, "ok": true|false, "value": answer or rejection text}
//
// Every bridge b is a separate SqlBridge, as each program start has its own.
// "open" {"files": [absolute paths], "busyTimeoutMs": n} makes bridge b with
// the files it may open (and, if given, a shorter wait for another program's
// lock than the program's own, so that a test of a locked file does not wait
// seconds per statement); "close" drops it and its connections. Any other command goes to the
// bridge's service exactly as a page's call does ("load", "select",
// "execute", "batch"). Requests are answered in order; the peer ends at end of input.
#include "platform/data/sql_bridge/sql_bridge_service.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

struct Bridges {
  std::map<long long, platform::ServiceHandler> services;

  void open(long long id, const json& args) {
    std::vector<std::filesystem::path> files;
    for (const auto& file : args.at("files")) files.emplace_back(file.get<std::string>());
    const int busy_timeout_ms = args.value("busyTimeoutMs", platform::SqlBridge::kBusyTimeoutMs);
    // The host runs each call on a worker; here the caller waits anyway.
    services[id] = platform::sql_bridge_service(std::make_shared<platform::SqlBridge>(files, busy_timeout_ms),
                                                [](std::function<void()> work) { work(); });
  }

  const platform::ServiceHandler& service(long long id) const {
    auto it = services.find(id);
    if (it == services.end()) throw std::runtime_error("no open bridge " + std::to_string(id));
    return it->second;
  }
};

void write_reply(const json& id, const platform::bridge::Reply& reply) {
  json line = {{"id", id}, {"ok", reply.ok}, {"value", reply.value}};
  std::cout << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n' << std::flush;
}

void handle(Bridges& bridges, const std::string& text) {
  json id = nullptr;
  try {
    const json request = json::parse(text);
    id = request.at("id");
    const long long bridge = request.at("bridge").get<long long>();
    const std::string command = request.at("command").get<std::string>();
    const json args = request.value("args", json());
    if (command == "open") {
      bridges.open(bridge, args);
      write_reply(id, platform::bridge::Reply::resolve(nullptr));
    } else if (command == "close") {
      bridges.services.erase(bridge);
      write_reply(id, platform::bridge::Reply::resolve(nullptr));
    } else {
      platform::bridge::Call call{"sql", command, platform::bridge::CallArgs::json(args), {}};
      bridges.service(bridge)(call, platform::bridge::Scope{},
                              platform::bridge::Responder([&](platform::bridge::Reply reply) {
                                write_reply(id, reply);
                              }));
    }
  } catch (const std::exception& e) {
    write_reply(id, platform::bridge::Reply::reject(std::string("sql-bridge-peer: ") + e.what()));
  }
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(false);
  Bridges bridges;
  for (std::string line; std::getline(std::cin, line);) {
    if (!line.empty()) handle(bridges, line);
  }
  return 0;
}
