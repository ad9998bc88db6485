// Reading a page's named arguments for a service command. Every reader
// throws `ArgumentError` with a text that names the argument and the command,
// which the service sends back as the call's rejection.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/bridge/call.h"

namespace platform::args {

struct ArgumentError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Texts the pages send are short; anything longer is refused, not copied.
inline constexpr std::size_t kMaxTextBytes = 64 * 1024;

inline std::string describe(const bridge::Call& call, const std::string& key, const std::string& why) {
  return "invalid argument `" + key + "` of command `" + call.command + "`: " + why;
}

// The call's arguments as an object: null (no arguments) reads as {}.
inline const nlohmann::json& object_of(const bridge::Call& call) {
  static const nlohmann::json empty = nlohmann::json::object();
  if (call.args.is_raw()) throw ArgumentError("command `" + call.command + "` takes named arguments, not bytes");
  const auto& value = call.args.value();
  if (value.is_null()) return empty;
  if (!value.is_object()) throw ArgumentError("command `" + call.command + "` takes an object of named arguments");
  return value;
}

// The value under `key`, or nullptr when absent or null.
inline const nlohmann::json* find(const bridge::Call& call, const std::string& key) {
  const auto& object = object_of(call);
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

inline std::optional<std::string> optional_text(const bridge::Call& call, const std::string& key) {
  const nlohmann::json* v = find(call, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw ArgumentError(describe(call, key, "expected a text"));
  const auto& s = v->get_ref<const std::string&>();
  if (s.size() > kMaxTextBytes) throw ArgumentError(describe(call, key, "text too long"));
  return s;
}

inline std::string text(const bridge::Call& call, const std::string& key) {
  auto value = optional_text(call, key);
  if (!value) throw ArgumentError(describe(call, key, "missing required text"));
  return *value;
}

inline bool flag(const bridge::Call& call, const std::string& key, bool fallback) {
  const nlohmann::json* v = find(call, key);
  if (!v) return fallback;
  if (!v->is_boolean()) throw ArgumentError(describe(call, key, "expected true or false"));
  return v->get<bool>();
}

// A finite number within [min, max].
inline double number_in(const nlohmann::json& v, const bridge::Call& call, const std::string& key, double min,
                        double max) {
  if (!v.is_number()) throw ArgumentError(describe(call, key, "expected a number"));
  const double d = v.get<double>();
  if (!(d >= min && d <= max)) throw ArgumentError(describe(call, key, "number out of range"));
  return d;
}

}  // namespace platform::args
