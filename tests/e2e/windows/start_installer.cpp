// Starts an installer as the client's updater does, with the command line it builds
// (passive mode, then the relaunch arguments), and ends without waiting for it.
// Usage: start_installer nsis|msi INSTALLER [RELAUNCH_ARGUMENT...]
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "shell/process/start_program.hpp"
#include "shell/windows/utf16.hpp"
#include "update/installer.hpp"

int wmain(int argc, wchar_t** argv) {
  using namespace corvane;
  if (argc < 3) return 2;
  const std::string kind = shell::windows::utf8(argv[1]);
  const std::string installer = shell::windows::utf8(argv[2]);
  std::vector<std::string> relaunch;
  for (int i = 3; i < argc; ++i)
    relaunch.push_back(shell::windows::utf8(argv[i]));
  std::string program = installer, parameters;
  if (kind == "nsis") {
    parameters = update::nsis_parameters(update::InstallMode::passive, relaunch);
  } else {
    const char* root = std::getenv("SYSTEMROOT");
    program = update::msiexec_path(root ? std::optional<std::string>(root) : std::nullopt);
    parameters = update::msi_parameters(installer, update::InstallMode::passive, relaunch);
  }
  const auto started = shell::start_program(program, parameters);
  if (!started.ok()) {
    std::fprintf(stderr, "%s\n", started.error().message.c_str());
    return 1;
  }
  return 0;
}
