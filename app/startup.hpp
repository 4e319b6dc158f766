// The entry point's logic, as a function of the build-time configuration so that
// tests can run it with values of their own.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/second_launch.hpp"
#include "corvane/config.hpp"
#include "desktop/tray.hpp"
#include "shell/application.hpp"
#include "shell/builder.hpp"
#include "shell/runtime.hpp"
#include "update/facility.hpp"
#include "url/url.hpp"

namespace corvane::app {

using desktop::QuitFlag; // set by the tray's Quit, read by the main window's close

// Writes `message` to standard error and ends the process at once with a non-zero
// status: no exit handling, nothing written.
[[noreturn]] void fatal(std::string_view message);
// Also tells the user, before the process ends, where standard error is seen by no one
// (a Windows program without a console). Set once, before run_client.
void set_fatal_notice(void (*notice)(std::string_view message));

// True when the key, trimmed of Unicode White_Space, is not empty.
bool updates_enabled(std::string_view release_pubkey);

// Installs the facilities in their fixed order; the updater only with a task to run.
// run_client makes the client unique in the user's session; a client built elsewhere (a
// test) is unique in its process.
void install_facilities(shell::Builder& builder, const config::BuildConfig& config,
                        const url::Url& production_origin, update::UpdateTask update_task,
                        InstanceScope scope = InstanceScope::process);

// Runs the client: parse the origin, install, build, run. Returns the process status.
// The update task runs when the build has a release key.
int run_client(const config::BuildConfig& config, std::vector<std::string> args,
               shell::RuntimeFactory runtime_factory, update::UpdateTask update_task);

} // namespace corvane::app
