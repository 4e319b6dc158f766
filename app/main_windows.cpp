// corvane.exe: the client on the Win32 backend. A GUI program: --help and --version
// print to the console it was started from, and a fatal start-up failure is also shown
// in a message box, since no one sees its standard error.
#include <windows.h>

#include <shellapi.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/startup.hpp"
#include "assets/assets.hpp"
#include "shell/windows/runtime.hpp"
#include "shell/windows/utf16.hpp"
#include "update/updater.hpp"

namespace {

using corvane::config::kBuild;
using corvane::shell::windows::utf8;
using corvane::shell::windows::wide;

// Where --help and --version go: the output this program was given (a file or a pipe),
// else the console of the program that started it. A GUI program has no console of its
// own.
void print_to_parent_console(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  bool attached = false;
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
    attached = true;
    out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
  }
  DWORD written = 0, mode = 0;
  // A console takes UTF-16 as it is; a file or a pipe takes UTF-8.
  if (GetConsoleMode(out, &mode)) {
    const std::wstring wide_text = wide(text);
    WriteConsoleW(out, wide_text.data(), static_cast<DWORD>(wide_text.size()), &written, nullptr);
  } else {
    WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
  if (attached) {
    CloseHandle(out);
    FreeConsole();
  }
}

void show_fatal_message(std::string_view message) {
  MessageBoxW(nullptr, wide(message).c_str(), wide(kBuild.product_name).c_str(),
              MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  // First of all: toasts, the taskbar button and the Start-menu shortcut are matched
  // by this identifier.
  SetCurrentProcessExplicitAppUserModelID(wide(kBuild.app_id).c_str());
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i)
    args.push_back(utf8(argv[i]));
  if (auto ending = corvane::app::options_ending(kBuild, args)) {
    print_to_parent_console(ending->text);
    return ending->status;
  }
  corvane::app::set_fatal_notice(show_fatal_message);
  auto factory = corvane::shell::windows::runtime_factory(
      {std::string(kBuild.app_id), std::string(kBuild.product_name),
       // Its creation ends after the set-up step, so it fails the way the step would.
       [](const std::string& error) { corvane::app::fatal("Failed to setup app: " + error); },
       corvane::assets::offline_page()});
  return corvane::app::run_client(kBuild, std::move(args), std::move(factory),
                                  corvane::update::run_update);
}
