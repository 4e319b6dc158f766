// The update task: check the release endpoint, download, verify and start a newer
// release's installer, then end the client.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "shell/application.hpp"
#include "update/facility.hpp"
#include "update/installer.hpp"
#include "update/manifest.hpp"
#include "url/url.hpp"

namespace corvane::update {

// A broken or hostile server must not exhaust memory: the installer is held in memory
// to be verified, so it is refused beyond this size. A manifest is a few hundred bytes.
inline constexpr std::uint64_t kMaxInstallerBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{1} << 20;

std::string user_agent(const UpdaterSettings& settings);

// The four operations. Each returns an error instead of acting on a bad input.
Result<std::optional<Update>> check(const url::Url& endpoint, const UpdaterSettings& settings);
Result<std::string> download(const Update& update, const UpdaterSettings& settings);
Result<void> verify_installer(std::span<const std::uint8_t> bytes, const Update& update,
                              const UpdaterSettings& settings);
// Ends the process with status 0 once the installer has started; returns only on error.
Result<void> install(shell::Application& app, const Update& update,
                     std::span<const std::uint8_t> bytes, const UpdaterSettings& settings,
                     const std::vector<std::string>& relaunch_args);

// The whole task: check, then download, verify and install.
Result<void> run_update(shell::Application& app, const UpdaterSettings& settings);

} // namespace corvane::update
