// The two update endpoints. Without a releases folder they always answer 204
// (no update). With one, its release.json describes the newest release:
//   {"version": "0.4.0", "notes": "...", "pub_date": "2024-10-01T00:00:00Z",
//    "platforms": {"linux-x86_64": {"file": "vormix-0.4.0.tar.gz"}}}
// and an update is answered when that version is newer than the caller's:
//   {"version", "notes", "pub_date", "url", "signature"}
// where url serves the file from the folder and signature is the text of the
// file's minisign signature "<file>.sig" beside it (or the entry's own "url"
// and "signature" when it gives them).
#include "tools/account-service/http_util.h"
#include "tools/account-service/routes.h"

#include <array>
#include <fstream>
#include <regex>
#include <sstream>

namespace account_service {

using nlohmann::json;

namespace {

constexpr const char* kFileNamePattern = "[A-Za-z0-9][A-Za-z0-9._-]{0,127}";

std::optional<std::array<long, 3>> parse_version(const std::string& text) {
  static const std::regex pattern(R"(^v?([0-9]{1,9})\.([0-9]{1,9})\.([0-9]{1,9})([-+].*)?$)");
  std::smatch m;
  if (!std::regex_match(text, m, pattern)) return std::nullopt;
  return std::array<long, 3>{std::stol(m[1]), std::stol(m[2]), std::stol(m[3])};
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string trimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text;
}

// The entry of `platforms` for the first of `keys` present; with a key
// ending in "-", the first entry whose name starts with it.
const json* platform_entry(const json& platforms, const std::vector<std::string>& keys) {
  if (!platforms.is_object()) return nullptr;
  for (const auto& key : keys) {
    if (!key.empty() && key.back() == '-') {
      for (auto it = platforms.begin(); it != platforms.end(); ++it) {
        if (it.key().rfind(key, 0) == 0) return &it.value();
      }
    } else if (platforms.contains(key)) {
      return &platforms.at(key);
    }
  }
  return nullptr;
}

void answer_update(Context& ctx, const std::vector<std::string>& keys, const std::string& version,
                   httplib::Response& res) {
  auto current = parse_version(version);
  if (!current) return send_errors(res, 400, {"Version must look like 1.2.3"});
  const auto& dir = ctx.config.releases_dir;
  if (dir.empty()) return void(res.status = 204);
  auto text = read_file(dir / "release.json");
  if (!text) return void(res.status = 204);
  auto release = json::parse(*text, nullptr, false);
  auto latest = release.is_object() ? parse_version(text_of(release, "version")) : std::nullopt;
  if (!latest) return send_errors(res, 500, {"release.json has no valid version"});
  const json platforms = release.value("platforms", json::object());
  const json* entry = platform_entry(platforms, keys);
  if (!entry || !(*latest > *current)) return void(res.status = 204);

  std::string file = text_of(*entry, "file");
  std::string url = text_of(*entry, "url");
  std::string signature = text_of(*entry, "signature");
  if (url.empty() && std::regex_match(file, std::regex(kFileNamePattern))) {
    url = ctx.config.origin + "/releases/files/" + file;
  }
  if (signature.empty() && !file.empty()) {
    signature = trimmed(read_file(dir / (file + ".sig")).value_or(""));
  }
  if (url.empty() || signature.empty()) {
    return send_errors(res, 500, {"The release for this platform has no file or no signature"});
  }
  send_json(res, 200,
            {{"version", text_of(release, "version")},
             {"notes", text_of(release, "notes")},
             {"pub_date", text_of(release, "pub_date")},
             {"url", url},
             {"signature", signature}});
}

}  // namespace

void add_release_routes(httplib::Server& server, Context& ctx) {
  // The distribution service's form: /update/<product path>/<target>-<arch>/<version>.
  server.Get(R"(/update/daltomere/vormix/([a-z0-9_]{1,32})-([a-z0-9_]{1,32})/([^/]{1,64}))",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               std::string target = req.matches[1], arch = req.matches[2];
               answer_update(ctx, {target + "-" + arch, target}, req.matches[3], res);
             });
  // The account service's form: /releases?kind=desktop&target=<target>&version=<version>.
  server.Get("/releases", [&ctx](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("kind") != "desktop") return send_errors(res, 404, {"Unknown release kind"});
    std::string target = req.get_param_value("target");
    if (target.empty()) return send_errors(res, 400, {"Target is missing"});
    answer_update(ctx, {target, target + "-"}, req.get_param_value("version"), res);
  });
  server.Get(std::string("/releases/files/(") + kFileNamePattern + ")",
             [&ctx](const httplib::Request& req, httplib::Response& res) {
               std::string name = req.matches[1];
               std::optional<std::string> bytes;
               if (!ctx.config.releases_dir.empty() && name.find("..") == std::string::npos) {
                 bytes = read_file(ctx.config.releases_dir / name);
               }
               if (!bytes) return send_errors(res, 404, {"No such release file"});
               res.set_content(*bytes, "application/octet-stream");
             });
}

}  // namespace account_service
