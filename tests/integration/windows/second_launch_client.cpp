// The client's start-up on the headless runtime, as a program: what corvane.exe does
// when it is launched a second time, for tests that start it as a real process. The
// application identifier comes from CORVANE_TEST_APP_ID, so that every test has
// instance names of its own.
//
// With --hold-first-instance it only becomes the first instance and waits to be
// killed: a first instance that dies without any clean-up.
#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "shell/instance/instance.hpp"
#include "shell/mock/mock_runtime.hpp"
#include "tests/integration/windows/process.hpp"

int main() {
  int count = 0;
  LPWSTR* wide_args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i)
    args.push_back(corvane::test::utf8(wide_args[i]));
  LocalFree(wide_args);

  const char* app_id = std::getenv("CORVANE_TEST_APP_ID");
  if (!app_id) return 2;
  auto config = corvane::config::kBuild;
  config.app_id = app_id;

  if (args.size() == 2 && args[1] == "--hold-first-instance") {
    namespace instance = corvane::shell::instance;
    auto location = instance::session_location(config.app_id);
    if (!location) return 3;
    auto held = instance::hold_instance_lock(location->lock);
    if (!held || !*held) return 3;
    auto receiver = instance::Receiver::listen(location->endpoint);
    if (!receiver) return 4;
    Sleep(INFINITE);
  }

  return corvane::app::run_client(
      config, std::move(args),
      []() {
        return corvane::Result<std::unique_ptr<corvane::shell::Runtime>>(
            std::make_unique<corvane::shell::mock::MockRuntime>());
      },
      nullptr);
}
