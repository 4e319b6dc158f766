// The per-user folders as Windows (here Wine) resolves them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/windows/folders.hpp"
#include "tests/integration/windows/process.hpp"

namespace corvane::shell::windows {
namespace {

namespace fs = std::filesystem;

std::string environment(const wchar_t* name) {
  wchar_t value[32768];
  const DWORD length = GetEnvironmentVariableW(name, value, 32768);
  return length == 0 || length >= 32768 ? std::string() : test::utf8({value, length});
}

// The parent of the client's own folder, which the window state names by the
// application identifier: one identifier folder, not two.
TEST(RoamingDataFolder, IsTheUsersRoamingAppDataItself) {
  auto folder = roaming_data_folder();
  ASSERT_TRUE(folder) << folder.error().message;
  // The profile's own name for it, which programs also find in %APPDATA%.
  ASSERT_FALSE(environment(L"APPDATA").empty());
  EXPECT_EQ(test::utf8(folder->wstring()), environment(L"APPDATA"));
  EXPECT_EQ(test::utf8(folder->wstring()).rfind(environment(L"USERPROFILE") + "\\", 0), 0u);
}

// Under Wine, the folder is a folder of the Wine prefix's user profile: what is
// written there appears under $WINEPREFIX/drive_c/users/.
TEST(RoamingDataFolder, ResolvesInsideTheWinePrefixsProfile) {
  const std::string prefix = environment(L"WINEPREFIX");
  if (prefix.empty()) GTEST_SKIP() << "not under Wine";
  const std::string app_id = "com.corvane.test." + std::to_string(GetCurrentProcessId());
  auto roaming = roaming_data_folder();
  ASSERT_TRUE(roaming);
  const std::string folder = test::utf8(roaming->wstring()) + "\\" + app_id;
  ASSERT_EQ(folder.rfind("C:\\users\\", 0), 0u) << folder;

  const fs::path windows_path = test::wide(folder);
  fs::create_directories(windows_path);
  std::ofstream(windows_path / "marker") << "x";
  // The prefix as a Unix path, reached through Wine's Z: drive.
  std::string unix_path = prefix + "/drive_c" + folder.substr(2) + "/marker";
  std::replace(unix_path.begin(), unix_path.end(), '\\', '/');
  EXPECT_TRUE(fs::exists(test::wide("Z:" + unix_path))) << unix_path;
  fs::remove_all(windows_path);
}

} // namespace
} // namespace corvane::shell::windows
