// The one result type: a value (or, for Status, plain success), or the text
// of why there is none.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace platform {

template <class T = void>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit on purpose
  static Result success(T value) { return Result(std::move(value)); }
  static Result failure(std::string message) { return Result(std::move(message), 0); }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  // The failure's text; empty on success.
  const std::string& message() const { return error_; }
  // Success or the same failure, without the value.
  Result<void> status() const;

 private:
  Result(std::string message, int) : error_(std::move(message)) {}
  std::optional<T> value_;
  std::string error_;
};

template <>
class Result<void> {
 public:
  static Result success() { return Result(); }
  static Result failure(std::string message) { return Result(std::move(message)); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& message() const {
    static const std::string none;
    return error_ ? *error_ : none;
  }

 private:
  Result() = default;
  explicit Result(std::string message) : error_(std::move(message)) {}
  std::optional<std::string> error_;
};

using Status = Result<void>;

template <class T>
Result<void> Result<T>::status() const {
  return ok() ? Status::success() : Status::failure(error_);
}

}  // namespace platform
