// Reading the state file and replacing it whole, in a private temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

} // namespace
} // namespace corvane::state
