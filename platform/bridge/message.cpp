/*
 * Turns the text of a page's call into a Call, and replies and event payloads back into text.
 * parse_message scans the nesting before it parses, then reads the command, the service and the
 * arguments in turn, and bad input comes back as a failure holding its reason. The call's origin
 * keeps its default values here.
 */
#include "platform/bridge/message.h"

#include <optional>

namespace platform::bridge {

namespace {

using nlohmann::json;

Result<Call> failure(std::string why) { return Result<Call>::failure(std::move(why)); }

// "bytes": an array of integers 0..255; nothing when it is not one.
std::optional<std::string> read_bytes(const json& array) {
  // [72, 105] gives the two bytes "Hi", and [] gives an empty string, not nothing; a 256, -1 or
  // 1.0 among the elements refuses the whole array.
  if (!array.is_array()) return std::nullopt;
  std::string out;
  out.reserve(array.size());
  for (const json& b : array) {
    if (!b.is_number_integer()) return std::nullopt;
    if (b.is_number_unsigned()) {
      auto v = b.get<std::uint64_t>();
      if (v > 255) return std::nullopt;
      out.push_back(static_cast<char>(v));
    } else {
      auto v = b.get<std::int64_t>();
      if (v < 0 || v > 255) return std::nullopt;
      out.push_back(static_cast<char>(v));
    }
  }
  return out;
}

}  // namespace

bool nesting_within(std::string_view text, std::size_t max_depth) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        // With max_depth 1, "[1]" passes and "[[1]]" stops at its second bracket.
        if (++depth > max_depth) return false;
        break;
      case ']':
      case '}':
        // Text that is not JSON may close more than it opened; the guard keeps the unsigned depth
        // from wrapping around.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

Result<Call> parse_message(std::string_view text) {
  if (!nesting_within(text, kMaxNesting)) return failure("The call is nested too deeply");
  json message = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return failure("The call is not valid JSON");
  if (!message.is_object()) return failure("The call is not a JSON object");

  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return failure("The call names no command");

  Call call;
  call.command = cmd->get<std::string>();
  if (auto service = message.find("service"); service != message.end() && !service->is_null()) {
    if (!service->is_string()) return failure("The call's service is not a text");
    call.service = service->get<std::string>();
  }
  // With both keys present, "bytes" wins and "args" is ignored. A null "bytes" counts as present
  // and fails the call.
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    std::optional<std::string> raw = read_bytes(*bytes);
    if (!raw) return failure("The call's raw bytes are malformed");
    call.args = CallArgs::raw(std::move(*raw));
  } else if (auto args = message.find("args"); args != message.end()) {
    call.args = CallArgs::json(std::move(*args));
  }
  return call;
}

std::string encode_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string encode_reply(const Reply& reply) {
  // Written around the value's own text rather than through an object that
  // would hold a copy of it: a reply can carry a megabyte of body.
  std::string text = reply.ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"value\":";
  using Serializer = nlohmann::detail::serializer<nlohmann::json>;
  // Appends straight to the text, compact and on one line. Line feeds inside strings are written
  // escaped, so the first raw one is the separator added below.
  Serializer(nlohmann::detail::output_adapter<char>(text), ' ', nlohmann::json::error_handler_t::replace)
      .dump(reply.value, false, false, 0);
  if (!reply.text) {
    text += '}';
    return text;
  }
  // The one copy of an attached text on its way to the page.
  const std::string_view rest = ",\"text\":true}\n";
  // Room for all that follows is made at once, so appending a large text does not move the buffer
  // again.
  text.reserve(text.size() + rest.size() + reply.text->size());
  text += rest;
  text += *reply.text;
  return text;
}

}  // namespace platform::bridge
