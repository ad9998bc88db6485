/*
 * Carries an update through its stages under one mutex: a check stores the offer in pending_, a
 * download stores the verified bytes in verified_package_, and an install writes those over the
 * program file and clears both. The operations take the lock and the _locked helpers expect it to
 * be held, since one thread cannot lock a std::mutex twice. Bytes reach verified_package_ only
 * after the signature and the signed claims have passed.
 */
#include "platform/data/updater/updater.h"

#include "platform/core/file_replacement.h"
#include "platform/data/updater/signed_claims.h"
#include "platform/data/updater/update_download.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <filesystem>

namespace platform {
namespace {

using nlohmann::json;

// The new program takes the old one's permissions (executable ones where
// there was no file yet).
void replace_program(const std::string& path, std::string_view content) {
  mode_t mode = 0755;
  struct stat st;
  // The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID and
  // sticky.
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  if (const Status replaced = replace_file(path, content, {.mode = mode}); !replaced)
    throw UpdaterError("cannot install the update: " + replaced.message());
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a value containing the placeholder is not
  // expanded again. An empty `from` would match forever.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

std::string url_escape(const std::string& s) {
  char* e = curl_easy_escape(nullptr, s.c_str(), static_cast<int>(s.size()));
  std::string out = e ? e : "";
  curl_free(e);
  return out;
}

// The first key holding a string wins: with "pub_date" null and "date" a string, the date is
// taken. No match gives an empty string, which read_answer refuses for the address and the
// signature.
std::string text_field(const json& object, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (object.contains(k) && object[k].is_string()) return object[k].get<std::string>();
  return {};
}

// The last segment of the package address's path, decoded: the name a
// signature's trusted comment gives the file.
std::string package_file_name(const std::string& url) {
  CURLU* parsed = curl_url();
  char* path = nullptr;
  std::string name;
  if (parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_PATH, &path, CURLU_URLDECODE) == CURLUE_OK && path) {
    name = path;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, keeping the whole text.
    name = name.substr(name.rfind('/') + 1);
  }
  curl_free(path);
  curl_url_cleanup(parsed);
  return name;
}

bool is_plain_http(const std::string& url) {
  // Schemes ignore case, so "HTTP:" counts too.
  return url.size() >= 5 && curl_strnequal(url.c_str(), "http:", 5);
}

}  // namespace

void Updater::require_secure(const std::string& url) const {
  if (!config_.plain_http_allowed && is_plain_http(url))
    throw UpdaterError("refused " + url + ": updates are fetched only over https: in this build");
}

Updater::Updater(UpdaterConfig config) : config_(std::move(config)) {
  if (config_.arch.empty()) config_.arch = machine_arch();
  if (config_.executable_path.empty()) {
    // Resolved once: after an install the link names a deleted file.
    std::error_code ec;
    config_.executable_path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  }
}

std::string Updater::machine_arch() {
  utsname u{};
  uname(&u);
  // The kernel's names are brought to the ones used in endpoint addresses and platform keys:
  // "armv7l" becomes "armv7", while "x86_64" passes unchanged.
  std::string m = u.machine;
  if (m == "i386" || m == "i486" || m == "i586") return "i686";
  if (m.rfind("armv7", 0) == 0) return "armv7";
  if (m == "arm64") return "aarch64";
  return m;
}

std::string Updater::fill_template(const std::string& tmpl, const std::string& target,
                                   const std::string& arch, const std::string& version) {
  std::string url = tmpl;
  // Escaping turns "1.0.0+5" into "1.0.0%2B5". It also encodes braces, so an inserted value cannot
  // form a placeholder for a later step.
  replace_all(url, "{{target}}", url_escape(target));
  replace_all(url, "{{arch}}", url_escape(arch));
  replace_all(url, "{{current_version}}", url_escape(version));
  return url;
}

std::optional<Updater::Update> Updater::read_answer(const std::string& text) const {
  // With exceptions off, malformed text gives a discarded value, which is no object and fails the
  // next test.
  json answer = json::parse(text, nullptr, false);
  if (!answer.is_object()) throw UpdaterError("the update answer is not a JSON object");
  Update u;
  u.version = SemVer::parse(text_field(answer, {"version"}));
  u.date = text_field(answer, {"pub_date", "date"});
  u.body = text_field(answer, {"notes", "body"});
  const json* source = &answer;
  // For target "linux" and arch "x86_64" the key is "linux-x86_64". Only the address and signature
  // come from that entry; version, date and notes stay at the top level.
  std::string platform_key = config_.target + "-" + config_.arch;
  if (answer.contains("platforms") && answer["platforms"].is_object()) {
    if (!answer["platforms"].contains(platform_key))
      throw UpdaterError("the update answer has no package for " + platform_key);
    source = &answer["platforms"][platform_key];
  }
  u.url = text_field(*source, {"url"});
  u.signature = text_field(*source, {"signature"});
  if (u.url.empty()) throw UpdaterError("the update answer names no package");
  if (u.signature.empty()) throw UpdaterError("the update answer carries no signature");
  return u;
}

json Updater::check() {
  std::lock_guard lock(mutex_);
  SemVer current = SemVer::parse(config_.current_version);
  // The running process keeps its old version number after an install. With 1.0.0 running and
  // 1.1.0 installed, only something above 1.1.0 is offered.
  SemVer newest_here = installed_ && *installed_ > current ? *installed_ : current;
  std::string failure = "no update endpoint is configured";
  for (const auto& tmpl : config_.endpoints) {
    std::string url = fill_template(tmpl, config_.target, config_.arch, config_.current_version);
    try {
      require_secure(url);
      DownloadResult r = platform::download(url, kMaxAnswerBytes);
      // A valid answer without news ends the search and leaves pending_ as it was; only an
      // UpdaterError leads on to the next endpoint.
      if (r.status == 204) return {{"available", false}};
      if (r.status != 200) throw UpdaterError(url + " answered with status " + std::to_string(r.status));
      auto update = read_answer(r.body);
      if (!(update->version > newest_here)) return {{"available", false}};
      // Bytes verified for another version must go, because install records the version in
      // pending_ for whatever it writes.
      if (!pending_ || !(pending_->version == update->version)) verified_package_.reset();
      pending_ = update;
      return {{"available", true},
              {"version", update->version.text()},
              {"currentVersion", config_.current_version},
              {"date", update->date},
              {"body", update->body}};
    } catch (const UpdaterError& e) {
      failure = e.what();  // the next endpoint may answer
    }
  }
  throw UpdaterError("could not check for updates: " + failure);
}

MinisignPublicKey Updater::key() const {
  if (config_.pubkey.empty())
    throw UpdaterError("updates cannot be installed: the update verification key setting is empty");
  return parse_minisign_public_key(config_.pubkey);
}

void Updater::download_locked(const EventSink& sink) {
  // Read first, so that a missing or malformed key fails before anything is fetched.
  MinisignPublicKey k = key();
  if (!pending_) throw UpdaterError("there is no update to download; check for one first");
  DownloadProgress progress;
  if (sink) {
    // Capturing by reference works because the transfer ends before this function returns.
    progress.started = [&](size_t total) {
      sink({{"event", "Started"}, {"data", {{"contentLength", total ? json(total) : json(nullptr)}}}});
    };
    progress.chunk = [&](size_t n) { sink({{"event", "Progress"}, {"data", {{"chunkLength", n}}}}); };
  }
  require_secure(pending_->url);
  DownloadResult r = platform::download(pending_->url, kMaxPackageBytes, progress);
  if (r.status != 200)
    throw UpdaterError("the update download answered with status " + std::to_string(r.status));
  // Both throw: nothing is kept.
  const std::string comment = verify_minisign(r.body, pending_->signature, k);
  check_signed_claims(comment, package_file_name(pending_->url), pending_->version);
  verified_package_ = std::move(r.body);
  if (sink) sink({{"event", "Finished"}});
}

json Updater::download(const EventSink& sink) {
  std::lock_guard lock(mutex_);
  download_locked(sink);
  // Both optionals hold a value here, as download_locked throws otherwise.
  return {{"version", pending_->version.text()}, {"size", verified_package_->size()}};
}

json Updater::install_locked() {
  // Called only for its exception: without a usable key nothing is installed, not even a package
  // already verified.
  key();
  if (!verified_package_) {
    // Nothing pending after an install means an earlier call did the work, so a repeated call
    // succeeds. With a newer update pending it is an error instead.
    if (installed_ && !pending_) return {{"version", installed_->text()}, {"alreadyInstalled", true}};
    throw UpdaterError("there is no verified update to install; download it first");
  }
  // Throws before any state changes, so a failed install can be tried again with the same bytes.
  replace_program(config_.executable_path, *verified_package_);
  installed_ = pending_->version;
  pending_.reset();
  verified_package_.reset();
  return {{"version", installed_->text()}, {"alreadyInstalled", false}};
}

json Updater::install() {
  std::lock_guard lock(mutex_);
  return install_locked();
}

json Updater::download_and_install(const EventSink& sink) {
  std::lock_guard lock(mutex_);
  key();
  if (!pending_ && installed_) return install_locked();  // another call installed it already
  // A package from an earlier download call is reused instead of fetched again.
  if (!verified_package_) download_locked(sink);
  return install_locked();
}

// The JSON arguments have no effect: the configuration and the state left by earlier calls decide
// what happens.
json Updater::handle(const std::string& command, const json&, const EventSink& sink) {
  if (command == "check") return check();
  if (command == "download") return download(sink);
  if (command == "install") return install();
  if (command == "download_and_install") return download_and_install(sink);
  throw UpdaterError("unknown updater command: " + command);
}

}  // namespace platform
