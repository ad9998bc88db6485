// Replacing a file whole and reading a small one: the permissions each kind
// of replacement gives, what a failed one leaves, and the read's limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/file_replacement.h"
#include "platform/core/small_file.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& file) {
  struct stat info{};
  return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// Restores the process's file-creation mask when the test ends.
class Mask {
 public:
  explicit Mask(mode_t mask) : old_(::umask(mask)) {}
  ~Mask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(ReplaceFile, EachKindGivesItsPermissionsAndLeavesOnlyTheFile) {
  struct Case {
    const char* name;
    platform::Replacement how;
    bool existed;  // an old file with mode 0640 is there first
    mode_t expected;
  };
  const Case cases[] = {
      {"private, new", {}, false, 0600},
      {"private, over an open file", {}, true, 0600},
      {"executable, not flushed", {.mode = 0755, .durable = false}, false, 0755},
      {"by the mask", {.mode = std::nullopt}, false, 0666 & ~022},
      {"by the mask, over an old file", {.mode = std::nullopt}, true, 0666 & ~022},
  };
  const Mask mask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir dir("replace-file");
    const fs::path file = dir.path() / "entry";
    if (c.existed) {
      std::ofstream(file) << "old";
      ::chmod(file.c_str(), 0640);
    }
    const platform::Status written = platform::replace_file(file, "new content", c.how);
    ASSERT_TRUE(written) << written.message();
    EXPECT_EQ(platform::read_small_file(file, 1024), "new content");
    EXPECT_EQ(mode_of(file), c.expected);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"entry"});
  }
}

TEST(ReplaceFile, AFailedReplacementKeepsTheOldAndSaysWhichStepFailed) {
  test_support::TempDir dir("replace-file");
  const fs::path taken = dir.path() / "taken";
  fs::create_directory(taken);
  std::ofstream(taken / "inside") << "kept";
  const platform::Status refused = platform::replace_file(taken, "new");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.message(), "replacing " + taken.string() + ": Is a directory");
  EXPECT_EQ(platform::read_small_file(taken / "inside", 64), "kept");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken"});

  const platform::Status nowhere = platform::replace_file(dir.path() / "missing" / "file", "new");
  EXPECT_EQ(nowhere.message(),
            "cannot write beside " + (dir.path() / "missing" / "file").string() + ": No such file or directory");
}

TEST(ReadSmallFile, ReadsUpToItsLimitAndNothingBeyond) {
  test_support::TempDir dir("small-file");
  const fs::path file = dir.path() / "ten";
  std::ofstream(file) << std::string(10, 'x');
  EXPECT_EQ(platform::read_small_file(file, 10), std::string(10, 'x'));
  EXPECT_EQ(platform::read_small_file(file, 9), std::nullopt);
  EXPECT_EQ(platform::read_small_file(dir.path() / "missing", 10), std::nullopt);
  std::ofstream(dir.path() / "empty");
  EXPECT_EQ(platform::read_small_file(dir.path() / "empty", 0), "");
}

}  // namespace
