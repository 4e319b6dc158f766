// Child processes for the Windows tests: UTF-8 in, the Windows command line and
// UTF-16 underneath, exit statuses out.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/windows/utf16.hpp"

namespace corvane::test {

using shell::windows::utf8;
using shell::windows::wide;

// One argument as CommandLineToArgvW reads it back: quoted when it is empty or has
// blanks or quotes; backslashes doubled only before a quote.
inline std::wstring quote_argument(std::wstring_view arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos)
    return std::wstring(arg);
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

class Process {
public:
  // args[0] is the program. The child gets this process's environment plus `env`.
  Process(const std::vector<std::string>& args, const std::string& working_directory = {}) {
    std::wstring command_line;
    for (const auto& arg : args)
      command_line += (command_line.empty() ? L"" : L" ") + quote_argument(wide(arg));
    const std::wstring program = wide(args.at(0));
    const std::wstring folder = wide(working_directory);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
      CloseHandle(info.hThread);
      process_ = info.hProcess;
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) kill();
    CloseHandle(process_);
  }

  bool started() const { return process_ != nullptr; }

  // The exit status, or nullopt when it still runs at the deadline (it is then
  // killed). Only a guard against hangs.
  std::optional<DWORD> wait(std::chrono::milliseconds limit) {
    if (!process_) return std::nullopt;
    if (WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
      kill();
      return std::nullopt;
    }
    DWORD status = 0;
    GetExitCodeProcess(process_, &status);
    return status;
  }

  // Ends it as a crash would: no clean-up of its own runs.
  void kill() {
    if (!process_) return;
    TerminateProcess(process_, 137);
    WaitForSingleObject(process_, INFINITE);
  }

private:
  HANDLE process_ = nullptr;
};

} // namespace corvane::test
