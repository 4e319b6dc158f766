// Registers a URL scheme with Windows, so that a link of it starts the client with the
// link as the one argument after the program path. For the installer and the tests:
// the running client never registers anything.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvane::shell::windows {

// HKEY_CURRENT_USER is the user's own registration; HKEY_LOCAL_MACHINE, for all users,
// is also the one place Wine's ShellExecuteExW reads.
enum class RegistryScope { current_user, local_machine };

// The command Windows runs for a link: the program, then the link, each quoted.
std::wstring open_command(const std::filesystem::path& program);

// Writes Software\Classes\<scheme>: its description, "URL Protocol", the program's first
// icon and the open command.
Result<void> register_url_scheme(std::string_view scheme, std::string_view product_name,
                                 const std::filesystem::path& program,
                                 RegistryScope scope = RegistryScope::current_user);

} // namespace corvane::shell::windows
