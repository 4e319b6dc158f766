// The update task as a library of its own, loaded by the first instance when the task
// starts: HTTPS, unpacking and signature checks bring some forty libraries with them.
#pragma once

#include "update/facility.hpp"

namespace corvane::update {

inline constexpr const char* kUpdateLibraryName = "libcorvane_updater.so";
inline constexpr const char* kUpdateEntrySymbol = "corvane_run_update";

// Loads the library and runs `run_update` from it.
Result<void> run_update_module(shell::Application& app, const UpdaterSettings& settings);

} // namespace corvane::update
