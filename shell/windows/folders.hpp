// Per-user folders on Windows, as UTF-16 paths (never through the ANSI code page).
#pragma once

#include <windows.h>

#include <knownfolders.h>
#include <shtypes.h>

#include <filesystem>

#include "base/result.hpp"

namespace corvane::shell::windows {

// A known folder's path, whether or not the profile has the folder yet.
Result<std::filesystem::path> known_folder(REFKNOWNFOLDERID id);

// The user's roaming application-data folder (RoamingAppData, which follows the user
// from machine to machine): the parent of the client's own folder, which its users
// name by the application identifier. Not created here.
Result<std::filesystem::path> roaming_data_folder();

} // namespace corvane::shell::windows
