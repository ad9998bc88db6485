// The index of desktop entries: one file in the cache folder holding the
// entries found, each with its display name case-folded as the search
// compares it, and the modification times of the folders they came from.
// A search runs for every character the user types: reading one file and
// comparing the folded names as bytes costs it a fraction of opening every
// desktop entry on disk and folding every name anew. A folder whose time
// differs from the recorded one (an entry added, removed or replaced in it)
// makes the next search scan again and write the index anew, through a
// temporary file renamed over the old one, so that searches running at once
// never read half an index.
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/file_replacement.h"
#include "tools/mdfind/query.h"
#include "tools/mdfind/sources.h"

namespace mdfind {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFirstLine = "mdfind desktop entries 2";
// Far above the index of 100,000 entries; a larger file is none of ours.
constexpr off_t kMaxIndexBytes = 64 << 20;
// Some filesystems keep modification times this coarsely: a folder changed
// this recently may change again without its time moving, so an index made
// now might never notice the second change, and none is written.
constexpr std::int64_t kSettledNanoseconds = 2'000'000'000;

struct Folder {
  fs::path path;
  std::int64_t modified_ns;  // -1: missing
};

struct Index {
  std::string context;
  std::vector<Folder> folders;
  std::vector<Item> items;  // as read: only the wanted ones
  size_t entries = 0;       // as read: every one
};

std::int64_t modified_ns(const fs::path& folder) {
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

// What else the entries found depend on: the user's languages (the names),
// PATH (which programs exist) and the folders searched.
std::string current_context() {
  std::string context = "languages=";
  for (const gchar* const* language = g_get_language_names(); *language; ++language) context += *language + std::string(":");
  const char* path = std::getenv("PATH");
  context += path ? "\npath=" + std::string(path) : "\nno path";
  context += "\nfolders=";
  for (const fs::path& folder : application_folders()) context += folder.string() + ":";
  return context;
}

fs::path index_file() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  if (cache && *cache == '/') return fs::path(cache) / "mdfind" / "desktop-entries";
  if (home && *home == '/') return fs::path(home) / ".cache" / "mdfind" / "desktop-entries";
  return {};
}

// Fields are separated by tabs and records by line breaks, so both (and the
// backslash) are escaped inside a field.
std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::optional<std::string> unescaped(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\t' || field[i] == '\n') return std::nullopt;
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    if (++i == field.size()) return std::nullopt;
    const char c = field[i];
    if (c != '\\' && c != 't' && c != 'n') return std::nullopt;
    out += c == 't' ? '\t' : c == 'n' ? '\n' : '\\';
  }
  return out;
}

// FNV-1a: finds a changed byte, which the structure alone may not.
std::uint64_t checksum(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::vector<std::string_view> split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  for (size_t start = 0;;) {
    const size_t end = line.find(separator, start);
    fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

std::string serialized(const Index& index, const std::vector<std::string>& folded_names) {
  std::string text(kFirstLine);
  text += "\ncontext\t" + escaped(index.context) + "\n";
  for (const Folder& folder : index.folders)
    text += "folder\t" + std::to_string(folder.modified_ns) + "\t" + escaped(folder.path.native()) + "\n";
  for (size_t i = 0; i < index.items.size(); ++i)
    text += "entry\t" + escaped(index.items[i].path) + "\t" + escaped(index.items[i].display_name) + "\t" +
            escaped(folded_names[i]) + "\n";
  const std::uint64_t sum = checksum(text);
  return text + "end\t" + std::to_string(index.items.size()) + "\t" + std::to_string(sum) + "\n";
}

// A field's text: the field itself unless it holds an escape, else its
// unescaped copy in `scratch`; nothing for a bad escape.
std::optional<std::string_view> field_text(std::string_view field, std::string& scratch) {
  if (field.find('\\') == std::string_view::npos) return field;
  auto text = unescaped(field);
  if (!text) return std::nullopt;
  scratch = std::move(*text);
  return std::string_view(scratch);
}

// "entry <path> <name> <folded name>": most lines of an index, and most of
// them not wanted, so none is copied unless it is.
bool parse_entry(std::string_view fields, Index& index, const FoldedNameFilter& wanted) {
  const size_t name_at = fields.find('\t');
  const size_t folded_at = name_at == std::string_view::npos ? name_at : fields.find('\t', name_at + 1);
  if (folded_at == std::string_view::npos || fields.find('\t', folded_at + 1) != std::string_view::npos) return false;
  std::string path_scratch, name_scratch, folded_scratch;
  const auto path = field_text(fields.substr(0, name_at), path_scratch);
  const auto name = field_text(fields.substr(name_at + 1, folded_at - name_at - 1), name_scratch);
  const auto folded_name = field_text(fields.substr(folded_at + 1), folded_scratch);
  if (!path || !name || !folded_name) return false;
  ++index.entries;
  if (wanted(*folded_name)) index.items.push_back({std::string(*path), std::string(*name), kDesktopEntryContentType});
  return true;
}

bool parse_record(std::string_view line, Index& index, const FoldedNameFilter& wanted) {
  constexpr std::string_view kEntry = "entry\t";
  if (line.substr(0, kEntry.size()) == kEntry) return parse_entry(line.substr(kEntry.size()), index, wanted);
  const auto fields = split(line, '\t');
  if (fields[0] == "context" && fields.size() == 2) {
    auto context = unescaped(fields[1]);
    if (!context) return false;
    index.context = std::move(*context);
  } else if (fields[0] == "folder" && fields.size() == 3) {
    auto path = unescaped(fields[2]);
    std::string time(fields[1]);
    char* end = nullptr;
    const long long ns = std::strtoll(time.c_str(), &end, 10);
    if (!path || time.empty() || *end) return false;
    index.folders.push_back({*path, ns});
  } else {
    return false;
  }
  return true;
}

// The index as written, or nothing for a file that is missing, too large,
// cut short or changed since.
std::optional<Index> parsed(std::string_view text, const FoldedNameFilter& wanted) {
  if (text.size() < 2 || text.back() != '\n') return std::nullopt;
  const size_t last = text.rfind('\n', text.size() - 2);
  if (last == std::string_view::npos) return std::nullopt;
  const std::string_view body = text.substr(0, last + 1);
  const auto end = split(text.substr(last + 1, text.size() - last - 2), '\t');
  if (end.size() != 3 || end[0] != "end" || end[2] != std::to_string(checksum(body))) return std::nullopt;
  const size_t first_end = body.find('\n');
  if (body.substr(0, first_end) != kFirstLine) return std::nullopt;
  Index index;
  char* count_end = nullptr;
  const std::string count(end[1]);
  // Room for every entry the index says it holds, so that no entry is moved
  // as the list grows; a count that is no number is found wrong below.
  index.items.reserve(std::min<size_t>(std::strtoull(count.c_str(), &count_end, 10), body.size() / 8));
  for (size_t at = first_end + 1; at < body.size();) {
    const size_t line_end = body.find('\n', at);
    if (!parse_record(body.substr(at, line_end - at), index, wanted)) return std::nullopt;
    at = line_end + 1;
  }
  if (end[1] != std::to_string(index.entries)) return std::nullopt;
  return index;
}

// The bytes of a file, read into a buffer left unfilled before: an index
// of thousands of entries is read at every search.
struct FileBytes {
  std::unique_ptr<char[]> data;
  size_t size = 0;
  std::string_view text() const { return {data.get(), size}; }
};

std::optional<FileBytes> read_file(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::optional<FileBytes> bytes;
  struct stat info;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxIndexBytes) {
    bytes.emplace();
    bytes->size = static_cast<size_t>(info.st_size);
    bytes->data.reset(new char[bytes->size]);
    size_t got = 0;
    for (ssize_t n; got < bytes->size && (n = ::read(fd, bytes->data.get() + got, bytes->size - got)) > 0;) got += n;
    if (got != bytes->size) bytes.reset();
  }
  ::close(fd);
  return bytes;
}

bool still_current(const Index& index, const std::string& context) {
  if (index.context != context) return false;
  for (const Folder& folder : index.folders)
    if (modified_ns(folder.path) != folder.modified_ns) return false;
  return true;
}

bool settled(const Index& index) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t now_ns = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  for (const Folder& folder : index.folders)
    if (folder.modified_ns > now_ns - kSettledNanoseconds) return false;
  return true;
}

// Written whole under a temporary name, then renamed over the index: a
// search reads either the old index or the new one. A cache folder that
// cannot be written leaves the search scanning, as before. Not flushed to
// the disk: an index lost in a crash is only scanned for again.
void write_index(const fs::path& file, const std::string& text) {
  if (g_mkdir_with_parents(file.parent_path().c_str(), 0700) != 0) return;
  (void)platform::replace_file(file, text, {.mode = 0600, .durable = false});
}

}  // namespace

std::vector<Item> indexed_desktop_entries(const FoldedNameFilter& wanted) {
  const fs::path file = index_file();
  const std::string context = current_context();
  if (!file.empty()) {
    if (auto bytes = read_file(file)) {
      if (auto index = parsed(bytes->text(), wanted); index && still_current(*index, context)) return std::move(index->items);
    }
  }
  DesktopScan scan = scan_desktop_entries();
  Index index{context, {}, std::move(scan.items)};
  for (const fs::path& folder : scan.watched) index.folders.push_back({folder, modified_ns(folder)});
  std::vector<std::string> folded_names;
  for (const Item& item : index.items) folded_names.push_back(folded(item.display_name));
  if (!file.empty() && settled(index)) write_index(file, serialized(index, folded_names));
  std::vector<Item> found;
  for (size_t i = 0; i < index.items.size(); ++i)
    if (wanted(folded_names[i])) found.push_back(std::move(index.items[i]));
  return found;
}

}  // namespace mdfind
