// Updater: asks the update endpoints whether a newer version exists,
// downloads its package, verifies the package's minisign signature against
// the update-verification key and replaces the program file atomically.
// Relaunching is left to the caller. Nothing downloaded is ever run here.
//
// Operations are serialized: two checks or installs at once never download
// or install twice, and a version once installed is not offered again.
// Every operation throws UpdaterError with a message for the caller.
//
// An endpoint answers 204 (no update) or 200 with JSON:
//   {"version": "1.2.3", "notes": "...", "pub_date": "...",
//    "url": "<package>", "signature": "<minisign signature, text or Base64>"}
// or with "platforms": {"<target>-<arch>": {"url": .., "signature": ..}}.
// The package is the program file itself. Where the signature's trusted
// comment names a file or a version, the package offered must be that one
// (see signed_claims.h).
#pragma once

#include "platform/bridge/event_sink.h"
#include "platform/data/updater/minisign.h"
#include "platform/data/updater/semver.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct UpdaterConfig {
  // Templates with "{{target}}", "{{arch}}" and "{{current_version}}", tried
  // in order.
  std::vector<std::string> endpoints;
  // The update-verification public key setting (minisign); empty refuses
  // every install.
  std::string pubkey;
  std::string current_version;
  std::string target = "linux";
  std::string arch;             // empty: this machine's
  std::string executable_path;  // empty: the running program
  // Whether endpoints and packages may be fetched over plain "http:"
  // (development and test builds, whose update origin is a local one).
  // Otherwise only "https:" is used: whoever sits on the path could
  // otherwise answer with any version of a signed package.
  bool plain_http_allowed = false;
};

// Download events: {"event": "Started", "data": {"contentLength": n|null}},
// {"event": "Progress", "data": {"chunkLength": n}}, {"event": "Finished"},
// each given to the call's EventSink.

class Updater {
 public:
  static constexpr size_t kMaxAnswerBytes = 1u << 20;
  static constexpr size_t kMaxPackageBytes = 512u << 20;

  explicit Updater(UpdaterConfig config);

  // {"available": false} or {"available": true, "version", "currentVersion",
  // "date", "body"}.
  nlohmann::json check();
  // Downloads and verifies the update found by the last check.
  nlohmann::json download(const EventSink& sink = {});
  // Installs the verified download.
  nlohmann::json install();
  nlohmann::json download_and_install(const EventSink& sink = {});

  // JSON adapters: "check", "download", "install", "download_and_install".
  nlohmann::json handle(const std::string& command, const nlohmann::json& args,
                        const EventSink& sink = {});

  static std::string fill_template(const std::string& tmpl, const std::string& target,
                                   const std::string& arch, const std::string& version);
  static std::string machine_arch();

 private:
  struct Update {
    SemVer version;
    std::string date, body, url, signature;
  };
  std::optional<Update> read_answer(const std::string& body) const;
  void download_locked(const EventSink& sink);
  nlohmann::json install_locked();
  MinisignPublicKey key() const;
  // Throws UpdaterError for a plain "http:" address unless the build allows it.
  void require_secure(const std::string& url) const;

  UpdaterConfig config_;
  std::mutex mutex_;
  std::optional<Update> pending_;
  std::optional<std::string> verified_package_;
  std::optional<SemVer> installed_;
};

}  // namespace platform
