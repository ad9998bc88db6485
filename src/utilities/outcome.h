// A value or the message of why there is none.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace vormix {

template <class T>
struct Outcome {
  std::optional<T> value;
  std::string error;

  static Outcome success(T v) { return {std::move(v), {}}; }
  static Outcome failure(std::string message) { return {std::nullopt, std::move(message)}; }
  explicit operator bool() const { return value.has_value(); }
};

}  // namespace vormix
