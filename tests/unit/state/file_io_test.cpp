// Reading the state file and replacing it whole, in a private temporary folder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "state/file_io.hpp"
#include "tests/support/temp_dir.hpp"

namespace corvane::state {
namespace {

namespace fs = std::filesystem;

class StateFileIo : public testing::Test {
protected:
  void SetUp() override {
    root = test::make_temp_dir("corvane-state");
    ASSERT_FALSE(root.empty());
    file = root / "com.corvane.test" / ".window-state.json";
  }
  void TearDown() override { fs::remove_all(root); }

  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
      out.push_back(entry.path().filename().string());
    return out;
  }

  fs::path root, file;
};

TEST_F(StateFileIo, CreatesTheFoldersAndReplacesTheFileWhole) {
  ASSERT_TRUE(replace_file(file, "{}").ok());
  EXPECT_EQ(contents(file), "{}");
  const std::string longer(100000, 'x');
  ASSERT_TRUE(replace_file(file, longer).ok());
  EXPECT_EQ(contents(file), longer);
  ASSERT_TRUE(replace_file(file, "{}").ok());
  EXPECT_EQ(contents(file), "{}"); // no tail of the longer text is left
  EXPECT_EQ(names(), std::vector<std::string>{".window-state.json"});
}

TEST_F(StateFileIo, ASaveInterruptedBeforeTheFileIsPutInPlaceLeavesTheOldFile) {
  ASSERT_TRUE(replace_file(file, "old state").ok());
  std::string written;
  auto fails = [&](const fs::path& from, const fs::path&) {
    written = contents(from); // the new text was all there before it failed
    return std::make_error_code(std::errc::no_space_on_device);
  };
  auto result = replace_file(file, "new state", fails);
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(written, "new state");
  EXPECT_EQ(contents(file), "old state");
  EXPECT_EQ(names(), std::vector<std::string>{".window-state.json"});
}

TEST_F(StateFileIo, AFolderThatCannotBeCreatedFailsTheSave) {
  // Root may write anywhere; a file where the folder should be stops everyone.
  std::ofstream(root / "com.corvane.test") << "not a folder";
  EXPECT_FALSE(replace_file(file, "{}").ok());
}

TEST_F(StateFileIo, ReadsWholeFilesLargerThanTheBuffer) {
  EXPECT_FALSE(read_file(file).ok()); // missing
  for (std::size_t size : {0u, 1u, 8191u, 8192u, 8193u, 65537u}) {
    std::string text(size, 'a');
    for (std::size_t i = 0; i < size; ++i)
      text[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(replace_file(file, text).ok());
    auto read = read_file(file);
    ASSERT_TRUE(read.ok()) << size;
    EXPECT_EQ(read.value(), text) << size;
  }
  EXPECT_FALSE(read_file(root).ok()); // a folder
}

// Only a regular file of at most kLargestStateFile bytes is read; anything else is
// refused at once, and the caller starts with no saved state.
TEST_F(StateFileIo, ReadsOnlyARegularFileOfABoundedSize) {
  fs::create_directories(file.parent_path());
  const std::string largest(kLargestStateFile, ' ');
  std::ofstream(root / "largest", std::ios::binary) << largest;
  std::ofstream(root / "larger", std::ios::binary) << largest << ' ';
  struct Case {
    const char* what;
    fs::path path;
    bool read;
  };
  std::vector<Case> cases = {
      {"a file of the largest size", root / "largest", true},
      {"a file one byte larger", root / "larger", false},
      {"a folder", root, false},
  };
#ifndef _WIN32
  ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  cases.push_back({"a FIFO no one writes to", file, false});
  fs::create_symlink("/dev/zero", root / "zero");
  cases.push_back({"a link to an endless device", root / "zero", false});
  fs::create_symlink(root / "largest", root / "link");
  cases.push_back({"a link to a file", root / "link", true});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reading = std::async(std::launch::async, [&] { return read_file(c.path); });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the read waits";
#ifndef _WIN32
      // A writer lets the waiting open go on.
      const int writer = open(c.path.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) close(writer);
#endif
    }
    auto text = reading.get();
    EXPECT_EQ(text.ok(), c.read);
    if (c.read && text.ok()) {
      EXPECT_EQ(text.value(), largest);
    }
  }
}

// Two processes of the client saving into one folder (two users' sessions sharing a
// roaming folder, or an instance starting while another ends): every read finds one
// whole file or the other, and no temporary file is left.
TEST_F(StateFileIo, TwoWritersAtOnceNeverTearTheFile) {
  const std::string texts[] = {std::string(3000, 'a'), std::string(7000, 'b')};
  ASSERT_TRUE(replace_file(file, texts[0]).ok());
  std::atomic<int> running{2};
  std::atomic<int> failed_saves{0};
  std::vector<std::thread> writers;
  for (const auto& text : texts)
    writers.emplace_back([&, text] {
      for (int i = 0; i < 200; ++i)
        if (!replace_file(file, text).ok()) ++failed_saves;
      --running;
    });
  int reads = 0, torn = 0;
  while (running > 0) {
    auto read = read_file(file);
    ++reads;
    if (!read.ok() || (read.value() != texts[0] && read.value() != texts[1])) ++torn;
  }
  for (auto& writer : writers)
    writer.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
#ifndef _WIN32
  // Windows refuses to replace a file that another process has open at that moment:
  // that save fails, and the previous file stays whole.
  EXPECT_EQ(failed_saves, 0);
#endif
  EXPECT_EQ(names(), std::vector<std::string>{".window-state.json"});
}

} // namespace
} // namespace corvane::state
