// Result codes of the accessibility calls. Zero is success; every other
// code is a failure with no value to use.
#pragma once

#include <cstdint>

namespace platform {

using AXError = int32_t;

constexpr AXError kAXErrorSuccess = 0;
constexpr AXError kAXErrorFailure = -25200;
constexpr AXError kAXErrorIllegalArgument = -25201;
constexpr AXError kAXErrorInvalidUIElement = -25202;
constexpr AXError kAXErrorCannotComplete = -25204;
constexpr AXError kAXErrorAttributeUnsupported = -25205;
constexpr AXError kAXErrorNoValue = -25212;

}  // namespace platform
