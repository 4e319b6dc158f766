// Stands in for corvane.exe inside the installers under test: writes the arguments it was
// started with, one a line in UTF-8, to "started-with.txt" beside itself, so that a test
// sees what an installer's relaunch handed the client.
#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "shell/windows/utf16.hpp"

int wmain() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr) return 1;
  std::wstring self(MAX_PATH, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  const std::wstring folder = self.substr(0, self.find_last_of(L'\\') + 1);
  std::ofstream out(std::filesystem::path(folder + L"started-with.txt.part"), std::ios::binary);
  if (GetEnvironmentVariableW(L"CORVANE_RECORD_RAW", nullptr, 0) != 0)
    out << corvane::shell::windows::utf8(GetCommandLineW()) << '\n';
  for (int i = 1; i < count; ++i)
    out << corvane::shell::windows::utf8(args[i]) << '\n';
  out.close();
  LocalFree(args);
  // Whole or not at all: the test reads the file once it exists.
  return MoveFileExW((folder + L"started-with.txt.part").c_str(),
                     (folder + L"started-with.txt").c_str(), MOVEFILE_REPLACE_EXISTING)
             ? 0
             : 1;
}
