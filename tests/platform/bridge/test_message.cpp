// The text form of calls and answers: every malformed call is told apart
// from a good one, and no answer text can fail to be written.
#include <gtest/gtest.h>

#include <string>

#include "platform/bridge/message.h"

using platform::bridge::encode_reply;
using platform::bridge::kMaxNesting;
using platform::bridge::nesting_within;
using platform::bridge::parse_message;
using platform::bridge::Reply;

namespace {

std::string nested(std::size_t depth) {
  return R"({"cmd":"log_frontend","args":{"x":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
}

TEST(Message, ParsesWellFormedCalls) {
  struct Case {
    std::string text;
    std::string service, command;
    bool raw;
    std::string args_dump;
  };
  const Case cases[] = {
      {R"({"cmd":"log_frontend","args":{"content":"hi"}})", "", "log_frontend", false, R"({"content":"hi"})"},
      {R"({"cmd":"get_vormix_pid"})", "", "get_vormix_pid", false, "null"},
      {R"({"cmd":"show","service":"window","args":{"label":"main"}})", "window", "show", false,
       R"({"label":"main"})"},
      {R"({"cmd":"show","service":null})", "", "show", false, "null"},
      {R"({"cmd":"log_frontend","bytes":[0,255,65]})", "", "log_frontend", true, "null"},
      {R"({"cmd":"x","args":[1,2]})", "", "x", false, "[1,2]"},
  };
  for (const Case& c : cases) {
    auto m = parse_message(c.text);
    ASSERT_TRUE(m) << c.text << ": " << m.message();
    EXPECT_EQ(m.value().service, c.service) << c.text;
    EXPECT_EQ(m.value().command, c.command) << c.text;
    EXPECT_EQ(m.value().args.is_raw(), c.raw) << c.text;
    EXPECT_EQ(m.value().args.value().dump(), c.args_dump) << c.text;
  }
  auto raw = parse_message(R"({"cmd":"a","bytes":[0,255,65]})");
  EXPECT_EQ(raw.value().args.bytes(), std::string("\0\xff" "A", 3));
}

TEST(Message, RefusesMalformedCalls) {
  const std::string cases[] = {
      "",
      "not json",
      "[]",
      "\"log_frontend\"",
      R"({"args":{}})",
      R"({"cmd":5})",
      R"({"cmd":null})",
      R"({"cmd":"x","service":7})",
      R"({"cmd":"x","bytes":"AAAA"})",
      R"({"cmd":"x","bytes":[256]})",
      R"({"cmd":"x","bytes":[-1]})",
      R"({"cmd":"x","bytes":[1.5]})",
      "{\"cmd\":\"log_frontend\",\"args\":{\"content\":\"\xff\xfe\"}}",  // invalid UTF-8
      "{\"cmd\":\"log_frontend\",\"args\":{\"content\":\"\\ud800\"}}",  // lone surrogate
      R"({"cmd":"x"} trailing)",
      nested(kMaxNesting + 1),
      nested(1'000'000),
  };
  for (const std::string& text : cases) {
    auto m = parse_message(text);
    EXPECT_FALSE(m) << text.substr(0, 80);
    EXPECT_FALSE(m.message().empty());
  }
}

TEST(Message, NestingLimitCountsOnlyStructure) {
  EXPECT_TRUE(parse_message(nested(kMaxNesting - 2)).ok());
  // Brackets inside strings, escaped quotes included, are not structure.
  std::string in_string = R"({"cmd":"x","args":{"s":"\"[[[[[[[[[[[[[[["}})";
  EXPECT_TRUE(nesting_within(in_string, 3));
  EXPECT_FALSE(nesting_within("[[[[", 3));
}

TEST(Message, AnswersAreAlwaysWritable) {
  EXPECT_EQ(encode_reply(Reply::resolve(nullptr)), R"({"ok":true,"value":null})");
  EXPECT_EQ(encode_reply(Reply::reject(-1)), R"({"ok":false,"value":-1})");
  // A rejection text that echoes a name which is not UTF-8 is still sent.
  std::string text = encode_reply(Reply::reject(std::string("Command \xff not found")));
  EXPECT_NE(text.find("\xef\xbf\xbd"), std::string::npos);
}

TEST(Message, AReplyIsTheJsonOfItsOutcomeAndValue) {
  const std::string large(3u << 20, 'Q');
  const nlohmann::json values[] = {
      nullptr,
      {{"data", "QUJD"}, {"done", true}},
      {{"rows", {1, 2.5, "three", {{"nested", {nullptr, false}}}}}},
      "quotes \" and \\ and \n and \x01 and é",
      std::string("not UTF-8 \xc3 here"),
      {{"data", large}, {"done", false}},
  };
  for (const auto& value : values) {
    for (bool ok : {true, false}) {
      const nlohmann::json whole = {{"ok", ok}, {"value", value}};
      EXPECT_EQ(encode_reply(ok ? Reply::resolve(value) : Reply::reject(value)),
                whole.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
  }
}

TEST(Message, ATextBesideTheValueFollowsItsJsonLineAsItIs) {
  using namespace std::string_literals;
  // Quotes, backslashes, line feeds and NUL stay as they are: the JSON part
  // ends at the first line feed and the text is all that follows.
  const std::string texts[] = {"", "{\"padding\":\"x\\y\"}\n\nsecond line", "NUL \0 inside"s,
                               "h\xC3\xA9llo \xE2\x9C\x93", std::string(1u << 20, 'x')};
  for (const auto& text : texts) {
    const std::string encoded = encode_reply(Reply::resolve_with_text({{"done", true}}, text));
    const size_t line = encoded.find('\n');
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(encoded.substr(0, line)),
              nlohmann::json({{"ok", true}, {"value", {{"done", true}}}, {"text", true}}));
    EXPECT_TRUE(encoded.compare(line + 1, std::string::npos, text) == 0) << text.substr(0, 40);
  }
}

}  // namespace
