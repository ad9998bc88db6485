#include "platform/data/http_bridge/http_bridge.h"
#include "platform/bridge/message.h"

#include "tests/platform/data/counting_listener.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using nlohmann::json;
using platform::HttpBridge;
using platform::HttpBridgeError;
using platform::UrlScope;
using test_support::CountingListener;

constexpr auto error_of = &test_support::error_of<HttpBridgeError>;

// The allow-list the pages' grant carries.
const UrlScope& real_scope() {
  static const UrlScope scope({"http://localhost:3000/*", "https://**"});
  return scope;
}

void wait_running(httplib::Server& s) {
  for (int i = 0; i < 500 && !s.is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

platform::HttpRequestOptions options(const std::string& url, platform::HttpHeaders headers = {}) {
  platform::HttpRequestOptions s;
  s.url = url;
  s.headers = std::move(headers);
  return s;
}

bool admitted(const UrlScope& scope, const std::string& url) {
  try {
    scope.check(url);
    return true;
  } catch (const HttpBridgeError&) {
    return false;
  }
}

TEST(UrlScope, TheRealAllowListAdmitsOnlyTheDevelopmentOriginAndHttps) {
  const char* allowed[] = {
      "http://localhost:3000/",
      "http://localhost:3000",
      "http://localhost:3000/api/v1/auth/sign_in?x=1&y=%20#top",
      "HTTP://LOCALHOST:3000/upper/case/is/the/same/url",
      "http://localhost:03000/leading-zero-port-is-port-3000",
      "http://localhost:3000/../dot/segments/stay/inside",
      "http:/localhost:3000/one-slash-is-read-as-two",
      "http:///localhost:3000/three-slashes-too",
      // Percent-encoded host bytes are decoded by the parser: this is localhost.
      "http://%6c%6f%63%61%6c%68%6f%73%74:3000/",
      "https://example.com/",
      "https://example.com:443/explicit-default-port",
      "https://user:secret@example.com/userinfo-on-https",
      "HTTPS://EXAMPLE.COM/",
      "https://xn--r8jz45g.jp/",
      "https://例え.jp/",
      "https://127.0.0.1/",
  };
  for (const char* url : allowed) EXPECT_TRUE(admitted(real_scope(), url)) << url;

  const char* refused[] = {
      "http://localhost:8080/",
      "http://localhost/",
      "http://localhost:80/",
      "http://127.0.0.1:3000/",
      "http://[::1]:3000/",
      "http://example.com/",
      "http://localhost:3000@evil.com/",
      "http://localhost:3000\\@evil.com/",
      "http://localhost:3000\\evil.com/",
      "http://localhost:3000.evil/",
      "http://localhost:3000.evil.com:3000/",
      "http://localhost.evil.com:3000/",
      "http://evil.com/http://localhost:3000/",
      "http://evil.com?http://localhost:3000/",
      "http://localhost%3a3000@evil.com/",
      "http://evil.com%2flocalhost:3000/",
      "http://localhost.:3000/",
      "http://ｌｏｃａｌｈｏｓｔ:3000/",   // full-width letters
      "http://lоcalhost:3000/",          // Cyrillic o
      "http://localhost:3000:80/",
      "http://localhost:+3000/",
      "https://example.com:8443/",       // other ports are not the default one
      "ftp://localhost:3000/",
      "ws://localhost:3000/",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "//localhost:3000/",
      "localhost:3000/",
      "",
  };
  for (const char* url : refused) EXPECT_FALSE(admitted(real_scope(), url)) << url;
  EXPECT_FALSE(admitted(real_scope(), std::string("https://example.com/\0.x", 22)));
}

TEST(UrlScope, DeniedEntriesWinAndScopesComeFromGrantEntries) {
  auto entry = [](const char* pattern) { return std::make_shared<const platform::UrlPattern>(pattern); };
  platform::bridge::Scope grant{{entry("https://**"), entry("http://localhost:3000/api/*")},
                                {entry("https://*.internal.example/*")}};
  auto scope = UrlScope::of(grant);
  EXPECT_TRUE(admitted(scope, "https://a.example/x"));
  EXPECT_FALSE(admitted(scope, "https://db.internal.example/x"));
  EXPECT_TRUE(admitted(scope, "http://localhost:3000/api/v1"));
  EXPECT_FALSE(admitted(scope, "http://localhost:3000/other"));
  EXPECT_FALSE(admitted(UrlScope::of({}), "https://a.example/"));
  // An entry made for another service is refused, in the deny list too.
  struct Other : platform::bridge::ScopeEntry {};
  EXPECT_EQ(error_of([&] { UrlScope::of({{entry("https://**")}, {std::make_shared<const Other>()}}); }),
            "scope entry that is not a URL pattern");
  EXPECT_EQ(error_of([] { UrlScope({"localhost:3000"}); }), "bad URL pattern: localhost:3000");
}

// A local server whose allow-list pattern is injected, standing in for the
// development origin (port 3000 may be taken on the machine).
class HttpBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("all_proxy");
    unsetenv("ALL_PROXY");
    server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      res.status = 201;
      res.set_header("X-Method", req.method);
      res.set_header("X-Got-Token", req.get_header_value("X-Token"));
      res.set_header("X-Got-Type", req.get_header_value("Content-Type"));
      res.set_header("Set-Cookie", "a=1");
      res.set_header("Set-Cookie", "b=2");
      res.set_content(req.body, "application/octet-stream");
    });
    server.Get("/hello", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_header("vormix-format", "statistics");
      res.set_content("{\"ok\":true}", "application/json");
    });
    server.Get("/answer", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(answer, "application/octet-stream");
    });
    server.Get("/coded", [](const httplib::Request& req, httplib::Response& res) {
      // Compressed whether asked for or not; says what was offered.
      static const char gzip[] =
          "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x4b\xce\xcf\x2d\x28\x4a\x2d\x2e\x4e\x4d\x51\x28\xcd"
          "\x4b\x2c\xce\x4e\x4d\x01\x00\x04\x71\x39\x4d\x12\x00\x00\x00";
      res.set_header("X-Got-Encoding", req.get_header_value("Accept-Encoding"));
      res.set_header("Content-Encoding", "gzip");
      res.set_content(std::string(gzip, sizeof gzip - 1), "application/octet-stream");
    });
    server.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.Post("/see-other", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(base() + "/method", 303);
    });
    server.Get("/method", [this](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + " " + req.get_header_value("Authorization"), "text/plain");
    });
    server.Get("/relative", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "hello");
    });
    server.Get("/away", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("http://127.0.0.1:" + std::to_string(listener.port()) + "/", 302);
    });
    server.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/loop", 307);
    });
    server.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      slow_started = true;
      res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
        // Bounded: at most ~10 s, far beyond what the test waits.
        for (int i = 0; i < 200 && !stopping; ++i) {
          sink.write("x", 1);
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        sink.done();
        return true;
      });
    });
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      // Made while it is sent, so the server holds none of it.
      res.set_content_provider(kBigBody, "application/octet-stream",
                               [](size_t offset, size_t length, httplib::DataSink& sink) {
                                 std::string piece(std::min<size_t>(length, 64 << 10), '\0');
                                 for (size_t i = 0; i < piece.size(); ++i) piece[i] = pattern_byte(offset + i);
                                 sink.write(piece.data(), piece.size());
                                 return true;
                               });
    });
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    thread = std::thread([this] { server.listen_after_bind(); });
    wait_running(server);
    scope = UrlScope({"http://127.0.0.1:" + std::to_string(port) + "/*"});
  }
  void TearDown() override {
    stopping = true;
    server.stop();
    thread.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

  // The JSON a command answers (none of them attaches a text but
  // fetch_read_body).
  json call(const std::string& command, const json& args) { return bridge.handle(command, args, scope).value; }

  json fetch(const json& args) {
    json rid = call("fetch", args);
    json head = call("fetch_send", {{"rid", rid}});
    head["text"] = read_body(rid);
    return head;
  }

  // The bytes of one piece of the body: its attached text, or its Base64.
  static std::string bytes_of(const platform::bridge::Reply& piece) {
    if (piece.text) {
      EXPECT_FALSE(piece.value.contains("data"));
      return *piece.text;
    }
    return from_base64(piece.value.at("data").get<std::string>());
  }

  // The body as the pages read it: pieces until the last one.
  std::string read_body(const json& rid) {
    std::string out;
    for (;;) {
      auto piece = bridge.handle("fetch_read_body", {{"rid", rid}}, scope);
      out += bytes_of(piece);
      if (piece.value.at("done").get<bool>()) return out;
    }
  }

  static std::string from_base64(const std::string& text) {
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    size_t len = 0;
    EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                                text.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    bytes.resize(len);
    return bytes;
  }

  static std::string header(const json& head, const std::string& name) {
    std::string out;
    for (const auto& h : head["headers"])
      if (strcasecmp(h[0].get<std::string>().c_str(), name.c_str()) == 0)
        out += (out.empty() ? "" : ",") + h[1].get<std::string>();
    return out;
  }

  static constexpr size_t kBigBody = 48u << 20;
  static char pattern_byte(size_t at) { return static_cast<char>((at * 7 + at / 251) & 0xff); }

  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::atomic<int> requests{0};
  std::string answer;  // what /answer answers
  std::atomic<bool> slow_started{false}, stopping{false};
  CountingListener listener;
  UrlScope scope;
  HttpBridge bridge;
};

long status_kib(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return -1;
}

TEST_F(HttpBridgeTest, ALargeBodyCrossesInCompactPiecesWithinTwiceItsSize) {
  const long idle = status_kib("VmRSS");
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  json rid = call("fetch", {{"url", base() + "/big"}});
  EXPECT_EQ(call("fetch_send", {{"rid", rid}})["status"], 200);
  size_t pieces = 0;
  size_t largest_reply = 0;
  size_t received = 0;
  bool intact = true;
  for (bool done = false; !done;) {
    auto piece = bridge.handle("fetch_read_body", {{"rid", rid}}, scope);
    largest_reply = std::max(largest_reply, platform::bridge::encode_reply(piece).size());
    const std::string bytes = bytes_of(piece);
    for (size_t i = 0; i < bytes.size() && intact; ++i) intact = bytes[i] == pattern_byte(received + i);
    received += bytes.size();
    ++pieces;
    done = piece.value.at("done").get<bool>();
  }
  const long peak = status_kib("VmHWM");
  EXPECT_EQ(received, kBigBody);
  EXPECT_TRUE(intact);
  // The fewest pieces, or one more where a cut moved back to a byte that
  // could start a character (these bytes are no UTF-8 text).
  EXPECT_GE(pieces, kBigBody / HttpBridge::kBodyPieceBytes);
  EXPECT_LE(pieces, kBigBody / HttpBridge::kBodyPieceBytes + 1);
  // Base64 and a little JSON: four bytes of text for three of body.
  EXPECT_LT(largest_reply, HttpBridge::kBodyPieceBytes * 4 / 3 + 64);
  EXPECT_LT(peak - idle, static_cast<long>(2 * kBigBody / 1024))
      << "idle " << idle << " KiB, peak " << peak << " KiB";
  // The request is forgotten after its last piece.
  EXPECT_EQ(error_of([&] { bridge.handle("fetch_read_body", {{"rid", rid}}, scope); }),
            "unknown request id " + rid.dump());
}

TEST_F(HttpBridgeTest, BodiesAroundThePieceSizeComeWholeInTheFewestPieces) {
  const size_t piece = HttpBridge::kBodyPieceBytes;
  for (size_t size : {size_t{0}, size_t{1}, piece - 1, piece, piece + 1, 2 * piece + 1}) {
    SCOPED_TRACE(size);
    std::string sent(size, '\0');
    for (size_t i = 0; i < size; ++i) sent[i] = static_cast<char>('a' + i % 26);
    json rid = call("fetch", {{"method", "POST"}, {"url", base() + "/echo"}, {"data", sent}});
    ASSERT_EQ(call("fetch_send", {{"rid", rid}})["status"], 201);
    std::string received;
    size_t pieces = 0;
    for (bool done = false; !done && pieces <= size / piece + 1; ++pieces) {
      auto reply = bridge.handle("fetch_read_body", {{"rid", rid}}, scope);
      received += bytes_of(reply);
      done = reply.value.at("done").get<bool>();
    }
    EXPECT_EQ(received == sent, true) << received.size() << " bytes received";
    EXPECT_EQ(pieces, std::max<size_t>(1, (size + piece - 1) / piece));
    EXPECT_EQ(error_of([&] { bridge.handle("fetch_read_body", {{"rid", rid}}, scope); }),
              "unknown request id " + rid.dump());
  }
}

TEST_F(HttpBridgeTest, AUtf8BodyCrossesAsTextAndAnyOtherByteExactInBase64) {
  using namespace std::string_literals;
  struct Case {
    std::string body;
    bool text;
  };
  const Case cases[] = {
      {R"({"name":"caf\u00e9","quote":"\"","path":"a\\b"})", true},
      {"h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80\nline two", true},
      {"NUL \0 and a line feed\n"s, true},
      {"\xEF\xBB\xBF" "mark first", true},
      {"caf\xE9 in Latin-1", false},
      {"cut short \xE2\x9C", false},
      {"\xFF\xFE\0\0"s, false},
      {"\xED\xA0\x80 a surrogate", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    answer = c.body;
    json rid = call("fetch", {{"url", base() + "/answer"}});
    ASSERT_EQ(call("fetch_send", {{"rid", rid}})["status"], 200);
    auto piece = bridge.handle("fetch_read_body", {{"rid", rid}}, scope);
    EXPECT_EQ(piece.text.has_value(), c.text);
    EXPECT_EQ(piece.value.at("done"), true);
    EXPECT_EQ(bytes_of(piece), c.body);
  }
}

TEST_F(HttpBridgeTest, ALargeBodyIsCutBetweenCharactersAndArrivesWhole) {
  const size_t piece = HttpBridge::kBodyPieceBytes;
  struct Case {
    const char* what;
    std::string body;
    std::vector<std::pair<size_t, bool>> pieces;  // bytes and whether text
  };
  const std::string a(piece - 1, 'a');
  const std::string check = "\xE2\x9C\x93";
  const Case cases[] = {
      // "✓" would straddle the piece size: the first piece ends before it.
      {"a character at the edge", a + check + "b", {{piece - 1, true}, {4, true}}},
      // An unfinished sequence right before the edge is no character: the
      // piece holding it crosses in Base64, the next as text.
      {"an invalid sequence at the edge", a.substr(1) + "\xE2\x9C" + "cd", {{piece, false}, {2, true}}},
      {"bytes that are no text across the edge", std::string(piece + 2, '\xFF'), {{piece, false}, {2, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answer = c.body;
    json rid = call("fetch", {{"url", base() + "/answer"}});
    ASSERT_EQ(call("fetch_send", {{"rid", rid}})["status"], 200);
    std::string received;
    for (size_t i = 0; i < c.pieces.size(); ++i) {
      auto reply = bridge.handle("fetch_read_body", {{"rid", rid}}, scope);
      const std::string got = bytes_of(reply);
      EXPECT_EQ(got.size(), c.pieces[i].first) << "piece " << i;
      EXPECT_EQ(reply.text.has_value(), c.pieces[i].second) << "piece " << i;
      EXPECT_EQ(reply.value.at("done"), i + 1 == c.pieces.size()) << "piece " << i;
      received += got;
    }
    EXPECT_TRUE(received == c.body) << received.size() << " bytes received";
  }
}

TEST_F(HttpBridgeTest, RefusedUrlsOpenNoConnection) {
  const std::string l = std::to_string(listener.port());
  const std::string p = std::to_string(port);
  const std::string refused[] = {
      "http://127.0.0.1:" + l + "/",
      "HTTP://127.0.0.1:" + l + "/",
      "http://localhost:" + l + "/",
      "http://127.0.0.1:" + p + "@127.0.0.1:" + l + "/",
      "http://127.0.0.1:" + p + "\\@127.0.0.1:" + l + "/",
      "http://127.0.0.1:" + p + "%40127.0.0.1:" + l + "/",
      "https://127.0.0.1:" + l + "/",
      "http://2130706433:" + l + "/",
  };
  for (const auto& url : refused) {
    EXPECT_EQ(error_of([&] { bridge.start(options(url), scope); }).rfind("url not allowed", 0) == 0 ||
                  error_of([&] { bridge.start(options(url), scope); }).rfind("invalid URL", 0) == 0,
              true)
        << url;
  }
  EXPECT_EQ(error_of([&] { bridge.handle("fetch", {{"url", refused[0]}}, scope); }),
            "url not allowed on the configured scope: " + refused[0]);
  // Control: the listener does count a connection that is allowed.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(listener.count(), 0);
  UrlScope open_scope({"http://127.0.0.1:" + l + "/*"});
  auto id = bridge.start(options(refused[0]), open_scope);
  EXPECT_THROW(bridge.send(id), HttpBridgeError);  // the listener hangs up
  for (int i = 0; i < 100 && listener.count() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(listener.count(), 1);
}

TEST_F(HttpBridgeTest, HeadersAndBodiesRoundTrip) {
  std::string binary("a\0b\xff\r\n", 6);
  json bytes = json::array();
  for (unsigned char c : binary) bytes.push_back(c);
  auto head = fetch({{"method", "POST"},
                     {"url", base() + "/echo"},
                     {"headers", {{"X-Token", "Bearer t0k"}, {"Content-Type", "application/json"}}},
                     {"data", bytes}});
  EXPECT_EQ(head["status"], 201);
  EXPECT_EQ(head["statusText"], "Created");
  EXPECT_EQ(head["url"], base() + "/echo");
  EXPECT_EQ(header(head, "X-Method"), "POST");
  EXPECT_EQ(header(head, "X-Got-Token"), "Bearer t0k");
  EXPECT_EQ(header(head, "Set-Cookie"), "a=1,b=2");  // repeated headers all arrive
  EXPECT_EQ(head["text"], binary);

  auto text = fetch({{"method", "post"}, {"url", base() + "/echo"}, {"data", "{\"é\":1}"},
                     {"headers", json::object({{"X-Token", ""}})}});
  EXPECT_EQ(text["text"], "{\"é\":1}");
  EXPECT_EQ(header(text, "X-Got-Type"), "");  // no form type the page did not ask for
  EXPECT_EQ(header(head, "X-Got-Type"), "application/json");

  auto get = fetch({{"url", base() + "/hello"}});
  EXPECT_EQ(get["status"], 200);
  EXPECT_EQ(header(get, "vormix-format"), "statistics");
  EXPECT_EQ(get["text"], "{\"ok\":true}");

  auto empty = fetch({{"url", base() + "/empty"}});
  EXPECT_EQ(empty["status"], 204);
  EXPECT_EQ(empty["text"], "");
}

TEST_F(HttpBridgeTest, ACompressedAnswerIsAskedForOnlyByThePageAndAlwaysDecoded) {
  auto unasked = fetch({{"url", base() + "/coded"}});
  EXPECT_EQ(header(unasked, "X-Got-Encoding"), "");
  EXPECT_EQ(unasked["text"], "compressed unasked");
  auto asked = fetch({{"url", base() + "/coded"}, {"headers", {{"Accept-Encoding", "gzip"}}}});
  EXPECT_EQ(header(asked, "X-Got-Encoding"), "gzip");
  EXPECT_EQ(asked["text"], "compressed unasked");
}

TEST_F(HttpBridgeTest, RedirectsAreFollowedOnlyInsideTheAllowList) {
  auto see_other = fetch({{"method", "POST"},
                          {"url", base() + "/see-other"},
                          {"headers", {{"Authorization", "Bearer same-origin"}}},
                          {"data", "x"}});
  EXPECT_EQ(see_other["text"], "GET Bearer same-origin");
  EXPECT_EQ(see_other["url"], base() + "/method");

  auto relative = fetch({{"url", base() + "/relative"}});
  EXPECT_EQ(relative["text"], "{\"ok\":true}");

  auto away = call("fetch", {{"url", base() + "/away"}});
  std::string message = error_of([&] { bridge.handle("fetch_send", {{"rid", away}}, scope); });
  EXPECT_EQ(message, "redirect to a url not allowed on the configured scope: http://127.0.0.1:" +
                         std::to_string(listener.port()) + "/");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(listener.count(), 0);

  auto loop = [&] {
    auto s = options(base() + "/loop");
    s.max_redirections = 3;
    return bridge.start(s, scope);
  }();
  EXPECT_EQ(error_of([&] { bridge.send(loop); }), "too many redirects");
}

TEST_F(HttpBridgeTest, CredentialsDoNotFollowARedirectToAnotherOrigin) {
  // The second server answers with every header it received, one per line.
  httplib::Server other;
  other.Get("/method", [](const httplib::Request& req, httplib::Response& res) {
    std::string seen;
    for (const auto& [name, value] : req.headers) seen += name + ": " + value + "\n";
    res.set_content(seen, "text/plain");
  });
  int other_port = other.bind_to_any_port("127.0.0.1");
  std::thread t([&] { other.listen_after_bind(); });
  wait_running(other);
  server.Get("/to-other", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://127.0.0.1:" + std::to_string(other_port) + "/method", 302);
  });
  UrlScope both({base() + "/*", "http://127.0.0.1:" + std::to_string(other_port) + "/*"});
  // The token as the pages send it: twice, and once more under an action's own header name.
  const platform::HttpHeaders sent = {{"Authorization", "Bearer secret-token"},
                                      {"X-Token-Auth", "Bearer secret-token"},
                                      {"X-Api-Key", "secret-token"},
                                      {"Cookie", "s=secret-token"},
                                      {"Proxy-Authorization", "Basic secret-token"},
                                      {"Accept", "application/json"},
                                      {"Content-Type", "application/json"}};
  auto id = bridge.start(options(base() + "/to-other", sent), both);
  bridge.send(id);
  const std::string seen = bridge.read_body(id);
  EXPECT_EQ(seen.find("secret-token"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Accept: application/json\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("Content-Type: application/json\n"), std::string::npos) << seen;

  // Within one origin every header goes on.
  server.Get("/to-same", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(base() + "/method", 302);
  });
  auto same = bridge.start(options(base() + "/to-same", {{"Authorization", "Bearer secret-token"}}), both);
  bridge.send(same);
  EXPECT_EQ(bridge.read_body(same), "GET Bearer secret-token");
  other.stop();
  t.join();
}

TEST_F(HttpBridgeTest, CancelStopsARequestUnderWay) {
  auto id = bridge.start(options(base() + "/slow"), scope);
  std::string message;
  std::thread sender([&] { message = error_of([&] { bridge.send(id); }); });
  for (int i = 0; i < 500 && !slow_started; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(slow_started);
  bridge.handle("fetch_cancel", {{"rid", id}}, scope);
  sender.join();
  EXPECT_EQ(message, "request cancelled");
  EXPECT_EQ(error_of([&] { bridge.read_body(id); }), "unknown request id " + std::to_string(id));

  // Cancelled before it was sent: nothing is sent.
  auto unsent = bridge.start(options(base() + "/hello"), scope);
  bridge.cancel(unsent);
  EXPECT_EQ(error_of([&] { bridge.send(unsent); }), "unknown request id " + std::to_string(unsent));
  EXPECT_EQ(requests, 0);
}

// A TCP port on 127.0.0.1 whose connections the kernel completes (up to its
// queue) but nobody reads nor answers. With `fill` the queue is full at once,
// and a further connection attempt is never answered.
class SilentListener {
 public:
  explicit SilentListener(bool fill) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(fd_, fill ? 0 : 16);
    // A queue of 0 still takes one connection: take it with a client of our own.
    for (int i = 0; fill && i < 2; ++i) {
      int c = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      fillers_.push_back(c);
    }
  }
  ~SilentListener() {
    for (int c : fillers_) close(c);
    close(fd_);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

TEST_F(HttpBridgeTest, TimeLimitsEndARequestThatGetsNoAnswer) {
  SilentListener silent(false), full(true);
  const UrlScope both({silent.base() + "/*", full.base() + "/*"});
  struct Case {
    std::string url;
    json limits;
    std::string message;
  } cases[] = {
      {silent.base() + "/never", {{"timeout", 300}},
       "timed out: no complete answer from " + silent.base() + "/never within 300 ms"},
      {full.base() + "/never", {{"connectTimeout", 300}},
       "timed out: no connection to " + full.base() + "/never within 300 ms"},
  };
  for (const auto& c : cases) {
    json args = c.limits;
    args["url"] = c.url;
    json rid = bridge.handle("fetch", args, both).value;
    EXPECT_EQ(error_of([&] { bridge.handle("fetch_send", {{"rid", rid}}, both); }), c.message) << c.url;
    // The failed request is forgotten.
    EXPECT_EQ(error_of([&] { bridge.handle("fetch_read_body", {{"rid", rid}}, both); }),
              "unknown request id " + rid.dump());
  }
  // Limits that are no time are refused before anything is sent.
  for (const json& limit : {json(0), json(-5), json("10")})
    EXPECT_EQ(error_of([&] { bridge.handle("fetch", {{"url", base() + "/hello"}, {"timeout", limit}}, scope); }),
              "a time limit must be a number of ms above 0")
        << limit;
  // Without limits of the page's own, a request that is answered in time is unaffected.
  EXPECT_EQ(fetch({{"url", base() + "/hello"}})["text"], "{\"ok\":true}");
}

TEST_F(HttpBridgeTest, BadRequestsAreRefusedBeforeAnythingIsSent) {
  struct Case {
    json args;
    std::string message;
  } cases[] = {
      {{{"url", base() + "/hello"}, {"headers", {{"X-A", "v\r\nX-Injected: 1"}}}},
       "invalid value for header X-A"},
      {{{"url", base() + "/hello"}, {"headers", {{"Bad Name", "v"}}}},
       "invalid header name: Bad Name"},
      {{{"url", base() + "/hello"}, {"method", "GET /x HTTP/1.1\r\n"}},
       "invalid HTTP method: GET /x HTTP/1.1\r\n"},
      {{{"url", base() + "/hello"}, {"data", {1, 256}}}, "body bytes must be numbers from 0 to 255"},
      {{{"url", 5}}, "missing text argument \"url\""},
      {{{"url", base() + "/hello"}, {"headers", "X-A: 1"}},
       "headers must be a list of [name, value] or an object"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of([&] { bridge.handle("fetch", c.args, scope); }), c.message) << c.args;
  EXPECT_EQ(error_of([&] { bridge.handle("fetch_send", {{"rid", 999}}, scope); }),
            "unknown request id 999");
  EXPECT_EQ(error_of([&] { bridge.handle("fetch_send", json::object(), scope); }),
            "missing request id \"rid\"");
  EXPECT_EQ(error_of([&] { bridge.handle("fetch_close", json::object(), scope); }),
            "unknown HTTP bridge command: fetch_close");
  EXPECT_EQ(requests, 0);

  auto id = bridge.start(options(base() + "/hello"), scope);
  EXPECT_EQ(error_of([&] { bridge.read_body(id); }),
            "request " + std::to_string(id) + " has no answer yet");
  bridge.send(id);
  EXPECT_EQ(error_of([&] { bridge.send(id); }),
            "request " + std::to_string(id) + " was already sent");
}

}  // namespace

namespace {

// A server with a self-signed certificate: the bridge must refuse it, since
// TLS verification is never turned off.
TEST(HttpBridgeTls, AnUntrustedCertificateIsRefused) {
  if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
  test_support::TempDir dir;
  std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 "
                    "-keyout " + (dir / "key.pem") + " -out " + (dir / "cert.pem") +
                    " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  httplib::SSLServer server((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
  std::atomic<int> served{0};
  server.Get("/", [&](const httplib::Request&, httplib::Response& res) {
    ++served;
    res.set_content("secret", "text/plain");
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread t([&] { server.listen_after_bind(); });
  wait_running(server);
  HttpBridge bridge;
  std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";
  auto id = bridge.start(options(url), UrlScope({"https://127.0.0.1:*/*"}));
  std::string message = error_of([&] { bridge.send(id); });
  EXPECT_NE(message.find("certificate"), std::string::npos) << message;
  EXPECT_EQ(served, 0);
  server.stop();
  t.join();
}

}  // namespace
