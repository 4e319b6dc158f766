// What the client does with a downloaded installer: recognise its kind, name it on
// disk, and build the parameter text with which the shell starts it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::update {

enum class InstallerKind { nsis, msi, zip };
enum class InstallMode { basic, quiet, passive };

// By the first bytes; nothing for a format the client cannot install.
std::optional<InstallerKind> installer_kind(std::span<const std::uint8_t> bytes);

// "Corvane-1.2.0-installer.exe" or ".msi"; a ZIP archive is unpacked instead.
std::string installer_file_name(std::string_view product, std::string_view version,
                                InstallerKind kind);

// The temporary folder's name without its six random characters:
// "Corvane-1.2.0-updater-".
std::string updater_folder_prefix(std::string_view product, std::string_view version);

// One argument quoted so that CommandLineToArgvW gives it back unchanged. Arguments
// with "/" and empty ones are quoted too, so that an installer never reads a link as
// one of its own switches.
std::string quote_argument(std::string_view argument);

// The NSIS installer's parameters: the mode switch, "/UPDATE", "/R" (but in basic
// mode), "/ARGS" and the relaunch arguments, joined by single spaces.
std::string nsis_parameters(InstallMode mode, const std::vector<std::string>& relaunch_args);

// msiexec's parameters for installing `package` and relaunching with the arguments.
std::string msi_parameters(std::string_view package, InstallMode mode,
                           const std::vector<std::string>& relaunch_args);

// msiexec.exe in System32 of the SYSTEMROOT folder, or plain "msiexec.exe" without one.
std::string msiexec_path(const std::optional<std::string>& system_root);

} // namespace corvane::update
