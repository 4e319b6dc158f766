// The updater facility and the update task: once per run, on the background pool,
// check the release endpoint, download, verify and start a newer release's installer,
// then end the client. Every failure ends the task silently.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "shell/application.hpp"
#include "shell/facility.hpp"
#include "update/installer.hpp"
#include "update/manifest.hpp"
#include "url/url.hpp"

namespace corvane::update {

// A broken or hostile server must not exhaust memory: the installer is held in memory
// to be verified, so it is refused beyond this size. A manifest is a few hundred bytes.
inline constexpr std::uint64_t kMaxInstallerBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kMaxManifestBytes = std::uint64_t{1} << 20;

struct UpdaterSettings {
  std::string public_key; // base64 of a minisign public-key file, trimmed
  std::string endpoint;   // the release manifest's address
  std::string current_version;
  std::string product_name;
  // PEM of the certificate authority trusted instead of the system store; empty for the
  // system store. Only demo and test builds set it.
  std::string trusted_ca;
  InstallMode mode = InstallMode::passive;
};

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

class UpdaterFacility final : public shell::Facility {
public:
  explicit UpdaterFacility(UpdaterSettings settings) : settings_(std::move(settings)) {}
  std::string_view name() const override { return "updater"; }

  // Parses the endpoint and, when it parses, runs the task on the background pool.
  // Only the first call in a process starts it.
  void start(shell::Application& app);

private:
  UpdaterSettings settings_;
  std::atomic<bool> started_{false};
};

} // namespace corvane::update
