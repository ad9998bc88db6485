// The text form of a page's call and of the answer, as they cross the
// transport. Pure functions: no web view needed, so every hostile input can
// be tried in a test or a fuzzer.
//
// A call is one JSON object:
//   {"cmd": "<command>", "service": "<service>", "args": <any JSON>}
// "service" is left out for the application's own commands; "args" may be
// left out (no arguments). Raw bytes travel as "bytes": [0..255, ...] in
// place of "args".
//
// An answer is {"ok": true|false, "value": <JSON>}. An answer with a text
// beside its value (Reply::text) is {"ok": true, "value": <JSON object>,
// "text": true}, a line feed, and the text as it is: the JSON part holds no
// line feed of its own, so the first one ends it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/bridge/call.h"
#include "platform/bridge/reply.h"
#include "platform/core/result.h"

namespace platform::bridge {

// Deeper JSON than this is refused before it is parsed: nothing the pages
// send comes close, and it keeps every later walk over the value shallow.
inline constexpr std::size_t kMaxNesting = 128;

// Parses the text of a call: its service, command and args (the origin is
// left empty), or why the text is not a call. Fails on text that is not JSON (invalid UTF-8
// included), nested deeper than kMaxNesting, not an object, without a
// string "cmd", with a non-string "service", or with malformed "bytes".
Result<Call> parse_message(std::string_view text);

// True when no array or object in `text` opens deeper than `max_depth`
// (strings are skipped). Text that is not JSON may still pass.
bool nesting_within(std::string_view text, std::size_t max_depth);

// The answer's text. Never throws: text within the JSON value that is not
// valid UTF-8 is written with replacement characters; the attached text is
// written as it is.
std::string encode_reply(const Reply& reply);

// The same for any JSON value (event payloads).
std::string encode_json(const nlohmann::json& value);

}  // namespace platform::bridge
