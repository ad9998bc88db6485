/*
 * Exercises the updater from version ordering up to replacing a program file on disk. The first
 * tests work on plain strings: version precedence, endpoint templates, minisign keys and
 * signatures. The rest run against a local HTTP server whose answer, status and package bytes a
 * test changes before it makes an Updater. There the calls go in order: check() asks the endpoints
 * and remembers an offer, then a download verifies the package and an install renames it over the
 * program. Refusals arrive as UpdaterError texts, and the tests then look for an unchanged program
 * and no leftover temporary file.
 */
#include "platform/data/updater/minisign.h"
#include "platform/data/updater/semver.h"
#include "platform/data/updater/updater.h"

#include "tests/support/error_of.h"
#include "tests/platform/data/minisign_signer.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using nlohmann::json;
using platform::SemVer;
using platform::Updater;
using platform::UpdaterConfig;
using platform::UpdaterError;
using services_test::base64;
using services_test::MinisignSigner;
using services_test::TempDir;

// A pointer to the template's UpdaterError instance, so the tests can pass a lambda without naming
// the exception type. It yields the exception's message, or "<no error>" when nothing was thrown.
constexpr auto error_of = &services_test::error_of<UpdaterError>;

// Reads raw bytes so that an installed package can be compared exactly. A file that cannot be
// opened reads as an empty string.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), {});
}

TEST(SemVer, PrecedenceFollowsSemanticVersioning) {
  // The list runs from lowest to highest, and comparing neighbours is enough because the order is
  // transitive. Numbers compare as numbers, so 0.10.0 is above 0.3.4 and beta.11 above beta.2. A
  // numeric identifier sorts below a word (alpha.1 before alpha.beta), and a pre-release sorts
  // below its release.
  const char* ascending[] = {"0.3.3",         "0.3.4",        "0.10.0",      "1.0.0-alpha",
                             "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",       "2.0.0"};
  for (size_t i = 0; i + 1 < std::size(ascending); ++i)
    EXPECT_LT(SemVer::parse(ascending[i]), SemVer::parse(ascending[i + 1]))
        << ascending[i] << " < " << ascending[i + 1];
  // A leading v and the build metadata after the plus sign take no part in equality.
  EXPECT_EQ(SemVer::parse("v1.2.3+build.5"), SemVer::parse("1.2.3"));
  EXPECT_EQ(SemVer::parse("1.2.3-rc.1").text(), "1.2.3-rc.1");
  // Three numeric parts are required, without leading zeros, in the pre-release too (1.2.3-01).
  // Empty identifiers and a trailing space are refused as well, so nothing is trimmed or filled
  // in.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b",
                          "1.2.3-01", "a.b.c", "1.2.3 "})
    EXPECT_THROW(SemVer::parse(bad), UpdaterError) << bad;
}

TEST(Updater, EndpointTemplatesAreFilled) {
  EXPECT_EQ(Updater::fill_template("https://u.example/update/daltomere/vormix/{{target}}-{{arch}}/"
                                   "{{current_version}}",
                                   "linux", "x86_64", "0.3.3"),
            "https://u.example/update/daltomere/vormix/linux-x86_64/0.3.3");
  // A template may leave out a placeholder: here {{arch}} does not occur, and the target stands
  // alone as a query value.
  EXPECT_EQ(Updater::fill_template("http://a/releases?kind=desktop&target={{target}}&version="
                                   "{{current_version}}",
                                   "linux", "x86_64", "0.3.3"),
            "http://a/releases?kind=desktop&target=linux&version=0.3.3");
}

TEST(Minisign, KeyFormsAndSignatureChecks) {
  MinisignSigner signer;
  // The same key must parse from three forms: the setting string, the text of the key file, and
  // the bare second line of that file.
  const std::string setting = signer.public_key_setting();
  EXPECT_EQ(setting.size(), 152u);
  auto key = platform::parse_minisign_public_key(setting);
  auto same = platform::parse_minisign_public_key(signer.public_key_file());
  EXPECT_EQ(key.key, same.key);
  // The part after the comment line is 56 base64 characters without padding, which is 42 bytes: 2
  // for the algorithm, 8 for the key id and 32 for the key.
  auto bare_line = signer.public_key_file().substr(signer.public_key_file().find('\n') + 1, 56);
  EXPECT_EQ(platform::parse_minisign_public_key(bare_line).key, key.key);

  const std::string message = "program bytes";
  // A successful check returns the trusted comment, which the updater later compares with the
  // offered file and version.
  EXPECT_EQ(platform::verify_minisign(message, signer.sign(message, true), key),
            "timestamp:1700000000\tfile:pkg");
  EXPECT_NO_THROW(platform::verify_minisign(message, signer.sign(message, false), key));
  // The signature text may also come wrapped once more in base64, as the update answer carries it.
  EXPECT_NO_THROW(platform::verify_minisign(message, base64(signer.sign(message)), key));

  std::string sig = signer.sign(message);
  std::string tampered_comment = sig;
  // The replacement has the same length and leaves the signature over the message intact. Only the
  // second signature, which covers the trusted comment, can notice it, hence a message of its own.
  tampered_comment.replace(tampered_comment.find("file:pkg"), 8, "file:bad");
  EXPECT_EQ(error_of([&] { platform::verify_minisign(message, tampered_comment, key); }),
            "the trusted comment of the update signature does not verify");
  EXPECT_EQ(error_of([&] { platform::verify_minisign("program bytez", sig, key); }),
            "the update signature does not verify");
  EXPECT_EQ(error_of([&] { platform::verify_minisign(message, "not a signature", key); }),
            "the update signature is malformed");
  // A second signer has its own key id. The mismatch of ids is reported as another key, which
  // tells it apart from a signature that fails under the right id.
  MinisignSigner stranger;
  EXPECT_EQ(error_of([&] { platform::verify_minisign(message, stranger.sign(message), key); }),
            "the update was signed with another key");
  for (const char* bad : {"", "bm90IGEga2V5", "untrusted comment: x\nAAAA\n"})
    EXPECT_THROW(platform::parse_minisign_public_key(bad), UpdaterError) << bad;
}

// A local update server: one endpoint answer, the package and its variants.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // curl takes a proxy from the environment, and such a proxy would draw the loopback requests
    // away from the test server.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    package = std::string("#!/bin/sh\necho new version\n") + std::string(200000, 'p');
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // mode is set. The mode 0751 is unusual on purpose: an install that used a default mode would
    // show.
    std::ofstream(program) << "old program";
    chmod(program.c_str(), 0751);
    answer = {{"version", "0.4.0"},
              {"notes", "Fixes"},
              {"pub_date", "2026-12-01T00:00:00Z"},
              {"url", base() + "/pkg"},
              {"signature", base64(signer.sign(package))}};
    // Records the path before answering, so a test can tell which endpoints were asked even when
    // the status is a failure. Handlers run on the server's own threads, hence the lock.
    server.Get(R"(/update/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      paths.push_back(req.path);
      res.status = answer_status;
      if (answer_status == 200) res.set_content(answer.dump(), "application/json");
    });
    // This second endpoint ignores answer_status and answers 200, which lets the first one fail
    // alone. The query is put together again from its decoded parameters, in a fixed order that
    // the tests can compare.
    server.Get("/releases", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      paths.push_back(req.path + "?kind=" + req.get_param_value("kind") + "&target=" +
                      req.get_param_value("target") + "&version=" + req.get_param_value("version"));
      res.set_content(answer.dump(), "application/json");
    });
    // Serves served_package when it is set, while the answer's signature still belongs to package.
    // That is how a tampered download is staged.
    server.Get("/pkg", [this](const httplib::Request&, httplib::Response& res) {
      ++downloads;
      std::lock_guard lock(mutex);
      res.set_content(served_package.empty() ? package : served_package, "application/octet-stream");
    });
    server.Get("/truncated", [this](const httplib::Request&, httplib::Response& res) {
      // Announces the whole length, then hangs up halfway.
      res.set_content_provider(package.size(), "application/octet-stream",
                               [this](size_t offset, size_t, httplib::DataSink& sink) {
                                 // The package has 27 + 200000 = 200027 bytes. The first call, at
                                 // offset 0, sends 100013 of them; the next comes at offset 100013
                                 // and returns false, which breaks the connection.
                                 if (offset >= package.size() / 2) return false;
                                 sink.write(package.data(), package.size() / 2);
                                 return true;
                               });
    });
    // Binding comes before the thread starts, so the port is known to base() and concurrent test
    // runs do not compete for a fixed one.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // Waits at most 500 times 2 ms, one second, for the server to accept requests.
    for (int i = 0; i < 500 && !server.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The answer above was built while port was still 0, so its url has to be set again now.
    answer["url"] = base() + "/pkg";
  }
  void TearDown() override {
    // listen_after_bind() returns only once the server is stopped, so joining first would block
    // forever. Without the join, destroying the running thread object would end the process.
    server.stop();
    thread.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

  UpdaterConfig config() const {
    UpdaterConfig c;
    // The endpoints are tried in this order. Tests that expect one particular error cut the list
    // down to the first.
    c.endpoints = {base() + "/update/daltomere/vormix/{{target}}-{{arch}}/{{current_version}}",
                   base() + "/releases?kind=desktop&target={{target}}&version={{current_version}}"};
    c.pubkey = signer.public_key_setting();
    c.current_version = "0.3.3";
    // Fixed, so that the expected linux-x86_64 paths and keys do not depend on the machine running
    // the tests.
    c.arch = "x86_64";
    c.executable_path = program;
    c.plain_http_allowed = true;  // the test server speaks plain HTTP
    return c;
  }

  // The directory holds the program file alone: no temporary file is left.
  void expect_untouched() {
    EXPECT_EQ(read_file(program), "old program");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  }

  // Must stay declared before program, whose initializer uses it.
  TempDir dir;
  std::string program = dir / "program";
  MinisignSigner signer;
  std::string package;
  // Empty means that package itself is served.
  std::string served_package;
  json answer;
  int answer_status = 200;
  std::mutex mutex;
  std::vector<std::string> paths;
  std::atomic<int> downloads{0};
  httplib::Server server;
  std::thread thread;
  int port = 0;
};

TEST_F(UpdaterTest, ASignedUpdateIsInstalledInPlaceOfTheProgram) {
  Updater updater(config());
  std::vector<std::string> events;
  auto found = updater.check();
  // The answer's fields come back under other names: notes as body, pub_date as date.
  EXPECT_EQ(found, (json{{"available", true}, {"version", "0.4.0"}, {"currentVersion", "0.3.3"},
                         {"date", "2026-12-01T00:00:00Z"}, {"body", "Fixes"}}));
  // One path, so the second endpoint is not asked once the first has answered.
  EXPECT_EQ(paths, std::vector<std::string>{"/update/daltomere/vormix/linux-x86_64/0.3.3"});
  auto done = updater.handle("download_and_install", json::object(),
                             [&](const json& e) { events.push_back(e["event"]); });
  EXPECT_EQ(done, (json{{"version", "0.4.0"}, {"alreadyInstalled", false}}));
  EXPECT_EQ(read_file(program), package);
  struct stat st;
  stat(program.c_str(), &st);
  // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
  // and sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0751u);  // the program keeps its permissions
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_EQ(events.front(), "Started");
  EXPECT_EQ(events.back(), "Finished");
  // Installed once: the same version is not offered again.
  EXPECT_EQ(updater.check(), (json{{"available", false}}));
  // The server still offers 0.4.0 and the configuration still says 0.3.3, so the updater itself
  // has to remember what it installed.
  EXPECT_EQ(downloads, 1);
}

TEST_F(UpdaterTest, ThePlainSignatureFormAndPlatformEntriesAreReadToo) {
  // There is no url or signature at the top level here. The entry is picked by target and arch,
  // "linux-x86_64", and the unusable aarch64 entry beside it does no harm.
  answer = {{"version", "1.0.0"},
            {"platforms",
             {{"linux-x86_64", {{"url", base() + "/pkg"}, {"signature", signer.sign(package, false)}}},
              {"linux-aarch64", {{"url", base() + "/other"}, {"signature", "x"}}}}}};
  Updater updater(config());
  EXPECT_EQ(updater.check()["version"], "1.0.0");
  // Downloading and installing also work as two separate steps, with the verified package kept in
  // between.
  updater.download();
  updater.install();
  EXPECT_EQ(read_file(program), package);
}

TEST_F(UpdaterTest, NoUpdateWhenTheServerHasNothingNewer) {
  // Equal, older, and a pre-release of the running version, which sorts below 0.3.3 and is
  // therefore no update.
  for (const char* v : {"0.3.3", "0.3.2", "0.3.3-rc.1"}) {
    answer["version"] = v;
    Updater updater(config());
    EXPECT_EQ(updater.check(), (json{{"available", false}})) << v;
  }
  // Status 204 with no body is a proper answer meaning no update, not a failed check.
  answer_status = 204;
  Updater updater(config());
  EXPECT_EQ(updater.check(), (json{{"available", false}}));
  EXPECT_EQ(error_of([&] { updater.download_and_install(); }),
            "there is no update to download; check for one first");
  expect_untouched();
}

TEST_F(UpdaterTest, TheSecondEndpointAnswersWhenTheFirstFails) {
  answer_status = 503;
  Updater updater(config());
  EXPECT_EQ(updater.check()["version"], "0.4.0");
  // The first endpoint was asked and answered 503; the last recorded path shows the move to the
  // second.
  EXPECT_EQ(paths.back(), "/releases?kind=desktop&target=linux&version=0.3.3");

  UpdaterConfig unreachable = config();
  unreachable.endpoints = {"http://127.0.0.1:1/update/{{current_version}}"};
  // rfind with position 0 tests for a prefix. The rest of the message depends on the network
  // library.
  EXPECT_EQ(error_of([&] { Updater(unreachable).check(); }).rfind("could not check for updates: ", 0), 0u);
}

TEST_F(UpdaterTest, BadUpdatesAreRefusedAndTheProgramStaysUntouched) {
  MinisignSigner other;
  // The copy keeps the key id but signs with another secret key. It passes the comparison of ids
  // and has to be caught by the signature itself.
  MinisignSigner forger = signer;
  forger.replace_secret_key_keeping_id();
  std::string tampered_package = package;
  // Byte 100 lies past the 27-byte script head, so one 'p' becomes 'q' and the length stays the
  // same.
  tampered_package[100] ^= 1;
  std::string flipped_signature = signer.sign(package);
  // A character inside the signature bytes (past the algorithm and key id).
  size_t at = flipped_signature.find('\n') + 60;
  // Position 60 after the line break is base64 character 59 counted from 0, which falls in byte
  // 44. The signature fills bytes 10 to 73, so neither algorithm nor key id is touched. Choosing
  // between A and B guarantees a change that is still valid base64.
  flipped_signature[at] = flipped_signature[at] == 'A' ? 'B' : 'A';
  // Each case changes either the server's state, through the captured references, or the
  // configuration it is handed.
  struct Case {
    const char* what;
    std::function<void(UpdaterConfig&)> change;
    std::string message;
  } cases[] = {
      {"tampered package", [&](UpdaterConfig&) { served_package = tampered_package; },
       "the update signature does not verify"},
      {"tampered signature", [&](UpdaterConfig&) { answer["signature"] = flipped_signature; },
       "the update signature does not verify"},
      {"signed with another key", [&](UpdaterConfig&) { answer["signature"] = other.sign(package); },
       "the update was signed with another key"},
      {"forged under the right key id",
       [&](UpdaterConfig&) { answer["signature"] = forger.sign(package); },
       "the update signature does not verify"},
      {"verification key of someone else",
       [&](UpdaterConfig& c) { c.pubkey = other.public_key_setting(); },
       "the update was signed with another key"},
      {"truncated download", [&](UpdaterConfig&) { answer["url"] = base() + "/truncated"; },
       "download from "},
      {"package missing on the server", [&](UpdaterConfig&) { answer["url"] = base() + "/gone"; },
       "the update download answered with status 404"},
      {"empty key setting", [&](UpdaterConfig& c) { c.pubkey = ""; },
       "updates cannot be installed: the update verification key setting is empty"},
      {"malformed key setting", [&](UpdaterConfig& c) { c.pubkey = "bm90IGEga2V5"; },
       "the update verification key is malformed"},
  };
  for (const auto& c : cases) {
    // The cases share one server, so whatever the previous one changed is put back first.
    served_package.clear();
    answer["url"] = base() + "/pkg";
    answer["signature"] = base64(signer.sign(package));
    UpdaterConfig cfg = config();
    c.change(cfg);
    Updater updater(cfg);
    // The check succeeds even with a bad key or signature: verification belongs to the download.
    ASSERT_EQ(updater.check()["available"], true) << c.what;
    std::string message = error_of([&] { updater.download_and_install(); });
    if (c.message == "download from ")  // curl's own words follow
      EXPECT_EQ(message.rfind("download from " + base() + "/truncated failed: ", 0), 0u) << message;
    else
      EXPECT_EQ(message, c.message) << c.what;
    EXPECT_EQ(error_of([&] { updater.install(); }).empty(), false) << c.what;
    expect_untouched();
  }
}

// The answer is not signed, the trusted comment is: an older signed package
// offered under a newer number, or another signed file, is refused.
TEST_F(UpdaterTest, TheSignatureMustBeForTheOfferedFileAndVersion) {
  struct Case {
    std::string trusted;
    std::string refusal;  // empty: installed
  } cases[] = {
      {"timestamp:1700000000\tfile:pkg\thashed", ""},
      {"timestamp:1700000000\tfile:pkg\tversion:0.4.0", ""},
      {"release version:v0.4.0 of the program", ""},
      {"timestamp:1700000000", ""},
      {"timestamp:1700000000\tfile:vormix-0.3.1", "its signature is for the file vormix-0.3.1, but the package offered is pkg"},
      {"timestamp:1700000000\tfile:pkg\tversion:0.3.1", "its signature is for version 0.3.1, but the version offered is 0.4.0"},
      {"version:0.4.0-rc.1", "its signature is for version 0.4.0-rc.1, but the version offered is 0.4.0"},
      {"version:banana", "its signature is for version banana, but the version offered is 0.4.0"},
  };
  // A file: entry must match the last part of the package url, and a version: entry the offered
  // version, with or without a leading v. A comment that names neither is accepted. An entry that
  // is no version at all, such as banana, is refused like a wrong one.
  for (const auto& c : cases) {
    // An accepted case has replaced the program, so the old content is written back before the
    // next one.
    std::ofstream(program) << "old program";
    answer["signature"] = signer.sign(package, true, c.trusted);
    Updater updater(config());
    ASSERT_EQ(updater.check()["available"], true) << c.trusted;
    const std::string message = error_of([&] { updater.download_and_install(); });
    if (c.refusal.empty()) {
      EXPECT_EQ(message, "<no error>") << c.trusted;
      EXPECT_EQ(read_file(program), package) << c.trusted;
    } else {
      EXPECT_EQ(message, "the update is refused: " + c.refusal) << c.trusted;
      expect_untouched();
    }
  }
}

// A release build fetches nothing over plain HTTP.
TEST_F(UpdaterTest, PlainHttpIsRefusedUnlessTheBuildAllowsIt) {
  UpdaterConfig cfg = config();
  cfg.plain_http_allowed = false;
  // With a single endpoint the error is about that address alone.
  cfg.endpoints.resize(1);
  const std::string url = Updater::fill_template(cfg.endpoints[0], "linux", "x86_64", "0.3.3");
  EXPECT_EQ(error_of([&] { Updater(cfg).check(); }),
            "could not check for updates: refused " + url + ": updates are fetched only over https: in this build");
  // Nothing reached the server: the address is refused before a connection is made.
  EXPECT_TRUE(paths.empty());
  expect_untouched();
}

TEST_F(UpdaterTest, AnswersWithoutPackageOrSignatureAreRefused) {
  struct Case {
    json answer;
    std::string message;
  } cases[] = {
      {{{"version", "0.4.0"}, {"url", "x"}}, "the update answer carries no signature"},
      {{{"version", "0.4.0"}, {"signature", "x"}}, "the update answer names no package"},
      {{{"version", "four"}, {"url", "x"}, {"signature", "x"}}, "not a version: four"},
      {{{"version", "0.4.0"}, {"platforms", {{"linux-riscv", json::object()}}}},
       "the update answer has no package for linux-x86_64"},
      {json::array(), "the update answer is not a JSON object"},
  };
  // The shape of the answer is checked before any download, so the placeholder "x" values are
  // never fetched or verified.
  for (const auto& c : cases) {
    answer = c.answer;
    UpdaterConfig cfg = config();
    cfg.endpoints.resize(1);
    EXPECT_EQ(error_of([&] { Updater(cfg).check(); }), "could not check for updates: " + c.message);
  }
  expect_untouched();
}

TEST_F(UpdaterTest, TwoChecksAtOnceInstallOnce) {
  Updater updater(config());
  // Sized beforehand, so each thread writes to its own element and the vector never moves.
  std::vector<json> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results)
    threads.emplace_back([&] {
      // An exception leaving a thread's function would end the whole process, so a refusal is
      // stored as the result instead.
      try {
        if (updater.check()["available"] == true) r = updater.download_and_install();
        else r = "none";
      } catch (const UpdaterError& e) {
        r = e.what();
      }
    });
  for (auto& t : threads) t.join();
  // Whatever the interleaving, there is one download and one result with alreadyInstalled false.
  // The other threads may find nothing, learn that it is already installed, or get an error.
  EXPECT_EQ(downloads, 1);
  int installed = 0;
  for (const auto& r : results)
    if (r.is_object() && r["alreadyInstalled"] == false) ++installed;
  EXPECT_EQ(installed, 1);
  EXPECT_EQ(read_file(program), package);
}

TEST_F(UpdaterTest, AFailedReplaceLeavesNoTemporaryFile) {
  // The place of the program is taken by a directory: the rename fails
  // after the new file was written beside it.
  std::filesystem::create_directory(dir / "busy");
  UpdaterConfig cfg = config();
  cfg.executable_path = dir / "busy";
  Updater updater(cfg);
  updater.check();
  std::string message = error_of([&] { updater.download_and_install(); });
  // Renaming a file over a directory fails with "Is a directory", and the message names the path
  // being replaced.
  EXPECT_EQ(message, "cannot install the update: replacing " + (dir / "busy") + ": Is a directory");
  // The two entries are the program and the busy directory, so the new file written beside them
  // was removed again.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
  EXPECT_EQ(read_file(program), "old program");
  // Nothing was installed, so the update is still offered.
  EXPECT_EQ(updater.check()["available"], true);
}

}  // namespace
