// That a save reaches the disk before it counts: the new file is flushed before it is
// renamed over the old one, and the folder after, so that a crash or a power cut
// leaves one whole file or the other. This program defines fsync and rename itself:
// the client's code linked into it calls these, which record each call (by the path
// of the file or folder) and then make the system call.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "state/file_io.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

std::vector<std::string>& calls() {
  static std::vector<std::string> log;
  return log;
}

std::string path_of(int fd) {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  return error ? "?" : path.string();
}

} // namespace

extern "C" int fsync(int fd) {
  calls().push_back("fsync " + path_of(fd));
  return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) {
  calls().push_back(std::string("rename ") + from + " " + to);
  using Rename = int (*)(const char*, const char*);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  return real(from, to);
}

namespace corvane::state {
namespace {

namespace fs = std::filesystem;

TEST(StateFileDurability, TheFileIsFlushedBeforeTheRenameAndTheFolderAfter) {
  const fs::path root = test::make_temp_dir("corvane-state-durability");
  ASSERT_FALSE(root.empty());
  const fs::path folder = fs::canonical(root) / "com.corvane.test";
  const fs::path file = folder / ".window-state.json";
  ASSERT_TRUE(replace_file(file, "first").ok());
  calls().clear();
  ASSERT_TRUE(replace_file(file, "second").ok());
  const std::vector<std::string> log = calls();
  fs::remove_all(root);

  const auto renamed = std::find_if(log.begin(), log.end(), [&](const std::string& call) {
    return call.starts_with("rename ") && call.ends_with(" " + file.string());
  });
  ASSERT_NE(renamed, log.end()) << "no rename over the file";
  const std::string temporary = renamed->substr(7, renamed->size() - 7 - file.string().size() - 1);
  EXPECT_NE(std::find(log.begin(), renamed, "fsync " + temporary), renamed)
      << "the new file was not flushed before the rename";
  EXPECT_NE(std::find(renamed, log.end(), "fsync " + folder.string()), log.end())
      << "the folder was not flushed after the rename";
}

} // namespace
} // namespace corvane::state
