// The message of the error a bridge call throws, for tests that compare it.
#pragma once

#include <functional>
#include <string>

namespace test_support {

// What `f` throws as an `Error`, or "<no error>" when it returns.
template <typename Error>
std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace test_support
