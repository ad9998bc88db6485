// Any bytes as a page's call text: parsing and answering never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bridge/message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = platform::bridge::parse_message(text);
  if (parsed) {
    platform::bridge::encode_reply(platform::bridge::Reply::reject(parsed.value().command));
    platform::bridge::encode_json(parsed.value().args.value());
  }
  return 0;
}
