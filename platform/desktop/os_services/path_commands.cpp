/*
 * Answers a page's questions about directories and paths. handle picks the command, parts_of and
 * the args helpers check its arguments, and the static text operations work out the reply; join
 * and resolve both finish in normalize, and extname builds on basename. The text operations look
 * only at characters, except that resolve asks for the working directory when its parts give no
 * absolute path. A std::exception thrown on the way becomes a rejected reply in handle.
 */
#include "platform/desktop/os_services/path_commands.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "platform/bridge/call_arguments.h"

namespace platform {
namespace {

constexpr std::size_t kMaxParts = 256;

// An empty list passes: join then gives "." and resolve the working directory.
std::vector<std::string> parts_of(const bridge::Call& call) {
  const nlohmann::json* v = args::find(call, "paths");
  if (!v || !v->is_array() || v->size() > kMaxParts)
    throw args::ArgumentError(args::describe(call, "paths", "expected a list of texts"));
  std::vector<std::string> parts;
  for (const auto& p : *v) {
    if (!p.is_string() || p.get_ref<const std::string&>().size() > args::kMaxTextBytes)
      throw args::ArgumentError(args::describe(call, "paths", "expected a list of texts"));
    parts.push_back(p.get<std::string>());
  }
  return parts;
}

// The error_code overload keeps a removed or unreadable working directory from throwing; "/"
// stands in for it.
std::string current_directory() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? "/" : cwd.string();
}

}  // namespace

PathCommands::PathCommands(const PathService& paths) : paths_(paths) {}

std::string PathCommands::base_directory(const std::string& name) const {
  if (name == "AppData") return paths_.app_data_dir().string();
  if (name == "AppCache") return paths_.app_cache_dir().string();
  if (name == "AppConfig") return (paths_.config_dir() / paths_.identifier()).string();
  if (name == "Data") return paths_.app_data_dir().parent_path().string();
  if (name == "Cache") return paths_.user_cache_dir().string();
  if (name == "Config") return paths_.config_dir().string();
  if (name == "Home") return paths_.home_dir().string();
  if (name == "Temp") return std::filesystem::temp_directory_path().string();
  throw std::invalid_argument("unknown base directory: " + name);
}

// Works on the text alone, so a symbolic link before ".." is not followed: "/a/./b//../c/" becomes
// "/a/c/".
std::string PathCommands::normalize(const std::string& path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  std::vector<std::string> kept;
  std::size_t start = 0;
  // start may equal the size once, for the empty part after a final '/'; the step past end then
  // stops the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      // ".." cancels the last kept name. With none left it is dropped at the root ("/../a" gives
      // "/a") but kept in a relative path ("../../a" stays as it is).
      if (!kept.empty() && kept.back() != "..") kept.pop_back();
      else if (!absolute) kept.push_back(part);
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) out += (i ? "/" : "") + kept[i];
  if (out.empty()) return ".";
  if (path.back() == '/' && out != "/") out += '/';
  return out;
}

// A later part that starts with '/' does not start over, unlike in resolve: "/a" and "/b" give
// "/a/b".
std::string PathCommands::join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    joined += joined.empty() ? p : "/" + p;
  }
  return normalize(joined);
}

std::string PathCommands::dirname(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // With trailing slashes gone, "/a/b/" gives "/a", "/a" gives "/" and a bare "a" gives ".".
  const auto cut = p.rfind('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return p.substr(0, cut);
}

std::string PathCommands::basename(const std::string& path, const std::string& drop_ext) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const auto cut = p.rfind('/');
  std::string base = cut == std::string::npos ? p : p.substr(cut + 1);
  // The name must be longer than the ending, so ".txt" without ".txt" stays ".txt" and never
  // becomes empty.
  if (!drop_ext.empty() && base.size() > drop_ext.size() &&
      base.compare(base.size() - drop_ext.size(), drop_ext.size(), drop_ext) == 0)
    base.resize(base.size() - drop_ext.size());
  return base;
}

std::string PathCommands::extname(const std::string& path) {
  const std::string base = basename(path);
  const auto dot = base.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".profile" gives "", while "a.tar.gz"
  // gives "gz".
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot + 1);
}

std::string PathCommands::resolve(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    // An absolute part discards everything before it: "a", "/b", "c" give "/b/c".
    joined = (p.front() == '/' || joined.empty()) ? p : joined + "/" + p;
  }
  if (joined.empty() || joined.front() != '/') joined = current_directory() + (joined.empty() ? "" : "/" + joined);
  std::string out = normalize(joined);
  // normalize keeps a trailing slash; a resolved path drops it, except for the root itself.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

void PathCommands::handle(const bridge::Call& call, const bridge::Scope&, const bridge::Responder& respond) {
  try {
    const std::string& c = call.command;
    if (c == "resolve_directory") {
      std::string dir;
      try {
        dir = base_directory(args::text(call, "directory"));
      } catch (const args::ArgumentError&) {
        // Passed on unchanged, so that only base_directory's complaint is reworded below.
        throw;
      } catch (const std::invalid_argument& e) {
        throw args::ArgumentError(args::describe(call, "directory", e.what()));
      }
      const auto sub = args::optional_text(call, "path");
      if (!sub || sub->empty()) return respond.resolve(dir);
      // join would otherwise quietly place an absolute path under the directory.
      if (sub->front() == '/') throw args::ArgumentError(args::describe(call, "path", "expected a relative path"));
      return respond.resolve(join({dir, *sub}));
    }
    if (c == "join") return respond.resolve(join(parts_of(call)));
    if (c == "resolve") return respond.resolve(resolve(parts_of(call)));
    // Checked before "path" is read, so an unknown command is reported as such and not as a
    // missing argument.
    if (c != "normalize" && c != "dirname" && c != "basename" && c != "extname" && c != "is_absolute")
      return respond.reject("unknown command `" + c + "` of the path service");
    const std::string path = args::text(call, "path");
    if (c == "normalize") return respond.resolve(normalize(path));
    if (c == "dirname") return respond.resolve(dirname(path));
    if (c == "basename") return respond.resolve(basename(path, args::optional_text(call, "ext").value_or("")));
    if (c == "extname") return respond.resolve(extname(path));
    respond.resolve(!path.empty() && path.front() == '/');  // is_absolute
  } catch (const std::exception& e) {
    respond.reject(e.what());
  }
}

}  // namespace platform
