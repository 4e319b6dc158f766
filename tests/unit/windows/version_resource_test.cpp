// What Explorer and the installer read from corvane.exe: the version block and the
// icon group, here from a program with the same resource script linked in.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads the version resource of the running test program. An empty vector stands for failure at
// any step, and the caller's message then adds GetLastError.
std::vector<char> own_version_block() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A return equal to the buffer size means the path was cut off, so it can't be used to find the
  // file.
  if (length == 0 || length == MAX_PATH) return {};
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  std::vector<char> block(size);
  if (size == 0 || !GetFileVersionInfoW(path, 0, size, block.data())) return {};
  return block;
}

// VerQueryValueW returns a pointer into block, so the text is copied out before returning. The
// language and code page in the query must match the string table in the resource; otherwise each
// lookup comes back empty.
std::wstring string_value(std::vector<char>& block, const std::wstring& name) {
  void* value = nullptr;
  UINT size = 0;
  const std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
  // The size counts characters including the NUL. Refusing 0 also keeps size - 1 below from
  // wrapping around.
  if (!VerQueryValueW(block.data(), query.c_str(), &value, &size) || size == 0) return {};
  return std::wstring(static_cast<const wchar_t*>(value), size - 1); // without the NUL
}

// Widens char by char, which is right for ASCII only.
std::wstring wide(std::string_view ascii) {
  return {ascii.begin(), ascii.end()};
}

TEST(VersionResource, CarriesTheProjectVersionAndTheProductName) {
  auto block = own_version_block();
  ASSERT_FALSE(block.empty()) << "no version resource, error " << GetLastError();

  void* value = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &size));
  ASSERT_EQ(size, sizeof(VS_FIXEDFILEINFO));
  const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  unsigned major = 0, minor = 0, patch = 0;
  // MAKELONG takes the low word first. For a version 1.4.2, the MS half is 0x00010004 and the LS
  // half 0x00020000, its low word being a fourth part that stays 0.
  ASSERT_EQ(std::sscanf(CORVANE_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
  EXPECT_EQ(fixed.dwFileVersionMS, MAKELONG(minor, major));
  EXPECT_EQ(fixed.dwFileVersionLS, MAKELONG(0, patch));
  EXPECT_EQ(fixed.dwProductVersionMS, fixed.dwFileVersionMS);
  EXPECT_EQ(fixed.dwProductVersionLS, fixed.dwFileVersionLS);
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));

  EXPECT_EQ(string_value(block, L"FileVersion"), wide(CORVANE_VERSION));
  EXPECT_EQ(string_value(block, L"ProductVersion"), wide(CORVANE_VERSION));
  EXPECT_EQ(string_value(block, L"ProductName"), L"Corvane");
  EXPECT_EQ(string_value(block, L"FileDescription"), L"Corvane");
  EXPECT_EQ(string_value(block, L"CompanyName"), L"Corvane");
}

TEST(VersionResource, TheApplicationIconHasEverySize) {
  // The group the window class and Explorer load as IDI_APPLICATION.
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(32512), RT_GROUP_ICON);
  ASSERT_NE(found, nullptr);
  // Neither this handle nor the locked pointer needs releasing: the resource stays in memory as
  // long as the module does.
  HGLOBAL loaded = LoadResource(nullptr, found);
  ASSERT_NE(loaded, nullptr);
  // GRPICONDIR: reserved, type (1 = icon), count.
  const auto* header = static_cast<const WORD*>(LockResource(loaded));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header[1], 1);
  // Must agree with the list of sizes in the loop below; adding an icon size means changing both.
  EXPECT_EQ(header[2], 7);
  // Each size is there as its own image, one Windows can draw.
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    HICON icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(32512), IMAGE_ICON, size, size, 0));
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info)) << size;
    BITMAP bitmap{};
    ASSERT_NE(GetObjectW(info.hbmColor, sizeof bitmap, &bitmap), 0) << size;
    EXPECT_EQ(bitmap.bmWidth, size);
    // The bitmaps from GetIconInfo are copies that belong to the caller, and the icon was loaded
    // without LR_SHARED, so each round frees all three.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

} // namespace
