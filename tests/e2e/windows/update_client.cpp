// corvane.exe as a test's release server sees it: the whole client on the Win32 backend,
// whose update task asks the address in CORVANE_TEST_RELEASE_ENDPOINT and trusts the
// system store alone, as a production build does (the test puts its authority in the
// prefix's Root store). A task that ends without starting an installer writes why to
// "update-ended.txt" beside the program and ends the client with status 3, so that a
// test sees the end of an update that did nothing.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "shell/windows/runtime.hpp"
#include "shell/windows/utf16.hpp"
#include "update/updater.hpp"

namespace {

corvane::Result<void> update_and_report(corvane::shell::Application& app,
                                        const corvane::update::UpdaterSettings& settings) {
  const auto ended = corvane::update::run_update(app, settings);
  std::wstring self(MAX_PATH, L'\0');
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::ofstream(std::filesystem::path(self).replace_filename(L"update-ended.txt"))
      << (ended ? std::string("no update") : ended.error().message) << '\n';
  app.request_exit(3);
  return ended;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i)
    args.push_back(corvane::shell::windows::utf8(argv[i]));
  const char* endpoint = std::getenv("CORVANE_TEST_RELEASE_ENDPOINT");
  if (!endpoint) return 2;
  corvane::config::BuildConfig config = corvane::config::kBuild;
  config.release_endpoint = endpoint;
  config.release_test_ca = {};
  auto factory = corvane::shell::windows::runtime_factory(
      {std::string(config.app_id), std::string(config.product_name)});
  return corvane::app::run_client(config, std::move(args), std::move(factory), update_and_report);
}
