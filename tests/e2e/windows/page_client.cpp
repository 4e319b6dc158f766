// corvane.exe with a stand-in for its pages: each line on standard input, a command's
// name and its JSON arguments, reaches the client as a call of the production page in
// the main window would, through the same admission and dispatch; the answer goes to
// standard output. The web view, which is to carry these calls, is not there yet.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "app/startup.hpp"
#include "shell/windows/runtime.hpp"
#include "shell/windows/utf16.hpp"
#include "update/updater.hpp"

using corvane::config::kBuild;

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i)
    args.push_back(corvane::shell::windows::utf8(argv[i]));
  std::atomic<corvane::shell::windows::Win32Runtime*> runtime{nullptr};
  auto factory = [&]() -> corvane::Result<std::unique_ptr<corvane::shell::Runtime>> {
    auto made = corvane::shell::windows::Win32Runtime::create(
        {std::string(kBuild.app_id), std::string(kBuild.product_name)});
    if (!made) return made.error();
    runtime = made.value().get();
    return std::unique_ptr<corvane::shell::Runtime>(std::move(made.value()));
  };
  // Lines are read once the loop runs: the first one is posted after the set-up step.
  std::thread([&runtime] {
    const auto origin = corvane::url::Url::parse(kBuild.prod_origin).value();
    for (std::string line; std::getline(std::cin, line);) {
      const auto space = line.find(' ');
      auto* rt = runtime.load();
      if (space == std::string::npos || !rt) continue;
      rt->post([rt, origin, line, space] {
        const corvane::shell::CommandCall call{std::string_view(line).substr(0, space),
                                               std::string_view(line).substr(space + 1), origin,
                                               "main"};
        const auto answer = rt->deliver(call);
        std::printf("%s\n",
                    answer ? answer->c_str() : ("error: " + answer.error().message).c_str());
        std::fflush(stdout);
      });
    }
  }).detach();
  return corvane::app::run_client(kBuild, std::move(args), factory, corvane::update::run_update);
}
