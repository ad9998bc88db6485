// One call from a page, as the bridge hands it on: which service and command
// it names, what arguments it carries and where it comes from. A call with
// no service names one of the application's own commands.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace platform::bridge {

// Who made the call. Filled in by the transport from the calling web view,
// never from anything the page says.
struct CallOrigin {
  std::uint64_t web_view = 0;    // the transport's id of the calling web view
  std::string window_label;      // label of the window holding that web view
  bool local_content = false;    // the main frame's document is the app's own content
};

// The arguments of a call: a JSON value (normally an object of named
// arguments; null when the page sent none) or raw bytes.
class CallArgs {
 public:
  CallArgs() = default;
  static CallArgs json(nlohmann::json value) {
    CallArgs a;
    a.value_ = std::move(value);
    return a;
  }
  static CallArgs raw(std::string bytes) {
    CallArgs a;
    a.raw_ = true;
    a.bytes_ = std::move(bytes);
    return a;
  }

  bool is_raw() const { return raw_; }
  const nlohmann::json& value() const { return value_; }  // null for raw bytes
  const std::string& bytes() const { return bytes_; }

 private:
  bool raw_ = false;
  nlohmann::json value_;
  std::string bytes_;
};

struct Call {
  std::string service;  // empty: a command of the application itself
  std::string command;
  CallArgs args;
  CallOrigin origin;
};

}  // namespace platform::bridge
