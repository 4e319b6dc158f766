// The updater facility: once per run, on the background pool, the update task checks
// the release endpoint, downloads, verifies and starts a newer release's installer,
// then ends the client. Every failure ends the task silently.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/application.hpp"
#include "shell/facility.hpp"
#include "update/installer.hpp"

namespace corvane::update {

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

// The task the facility runs (`run_update`), given to it so that the facility's users
// need not link HTTPS, unpacking and signatures.
using UpdateTask = Result<void> (*)(shell::Application& app, const UpdaterSettings& settings);

class UpdaterFacility final : public shell::Facility {
public:
  UpdaterFacility(UpdaterSettings settings, UpdateTask task)
      : settings_(std::move(settings)), task_(task) {}
  std::string_view name() const override { return "updater"; }

  // Parses the endpoint and, when it parses, runs the task on the background pool,
  // whose first request waits for first_page_loaded. Only the first call in a process
  // starts it.
  void start(shell::Application& app);
  // The main window has finished its first load (or given it up): the update's TLS
  // handshakes and downloads no longer compete with it. Later calls change nothing.
  void first_page_loaded(shell::Application& app);

private:
  // Holds the task's requests until the first page has loaded; shared with the task.
  struct FirstPage {
    std::mutex mutex;
    bool loaded = false;
    std::function<void()> waiting; // the task's requests, when they came first
  };

  UpdaterSettings settings_;
  UpdateTask task_;
  std::atomic<bool> started_{false};
  std::shared_ptr<FirstPage> first_page_ = std::make_shared<FirstPage>();
};

} // namespace corvane::update
