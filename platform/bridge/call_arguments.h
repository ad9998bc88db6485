// Reading a page's named arguments, for the application's commands and the
// services alike. Every reader throws `ArgumentError` with one form of text,
// "invalid argument `<key>` of command `<command>`: <reason>", which the
// caller sends back as the call's rejection.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/bridge/call.h"

namespace platform::args {

struct ArgumentError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Texts the pages send to services are short; anything longer is refused,
// not copied. A reader given `kAnyLength` takes a text of any length.
inline constexpr std::size_t kMaxTextBytes = 64 * 1024;
inline constexpr std::size_t kAnyLength = std::numeric_limits<std::size_t>::max();

inline std::string describe(const bridge::Call& call, const std::string& key, const std::string& why) {
  return "invalid argument `" + key + "` of command `" + call.command + "`: " + why;
}

// "a text", "null", ...: what a page sent instead of what was expected.
inline const char* kind_of(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::string: return "a text";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::number_float: return "a number with a fraction or exponent";
    default: return "a number";
  }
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

// The value under `key` as the page sent it (null included), or nullptr when
// absent. Keys that nobody reads are ignored.
inline const nlohmann::json* find_value(const bridge::Call& call, const std::string& key) {
  if (call.args.is_raw()) {
    throw ArgumentError(describe(call, key, "expected an object of named arguments holding it, got raw bytes"));
  }
  const auto& value = call.args.value();
  if (value.is_null()) return nullptr;
  if (!value.is_object()) {
    throw ArgumentError(
        describe(call, key, std::string("expected an object of named arguments holding it, got ") + kind_of(value)));
  }
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// The value under `key`, or nullptr when absent or null.
inline const nlohmann::json* find(const bridge::Call& call, const std::string& key) {
  const nlohmann::json* v = find_value(call, key);
  return v && !v->is_null() ? v : nullptr;
}

inline std::optional<std::string> optional_text(const bridge::Call& call, const std::string& key,
                                                std::size_t max_bytes = kMaxTextBytes) {
  const nlohmann::json* v = find(call, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) throw ArgumentError(describe(call, key, std::string("expected a text, got ") + kind_of(*v)));
  const auto& s = v->get_ref<const std::string&>();
  if (s.size() > max_bytes) throw ArgumentError(describe(call, key, "text too long"));
  return s;
}

// A required text: absent fails as missing, null or another kind as the
// wrong kind.
inline std::string text(const bridge::Call& call, const std::string& key, std::size_t max_bytes = kMaxTextBytes) {
  const nlohmann::json* v = find_value(call, key);
  if (!v) throw ArgumentError(describe(call, key, "missing required text"));
  if (v->is_null()) throw ArgumentError(describe(call, key, "expected a text, got null"));
  return *optional_text(call, key, max_bytes);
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

// A JSON integer in the signed 32-bit range (a process id), or nothing when
// absent or null. Numbers written with a fraction or an exponent are refused.
inline std::optional<std::int32_t> optional_int32(const bridge::Call& call, const std::string& key) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  const nlohmann::json* v = find(call, key);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    if (auto u = v->get<std::uint64_t>(); u <= static_cast<std::uint64_t>(kMax)) return static_cast<std::int32_t>(u);
  } else if (v->is_number_integer()) {
    if (auto i = v->get<std::int64_t>(); i >= kMin && i <= kMax) return static_cast<std::int32_t>(i);
  }
  throw ArgumentError(
      describe(call, key, std::string("expected an integer from -2147483648 to 2147483647, got ") + kind_of(*v)));
}

}  // namespace platform::args
