// The client as this build makes it, but checking the release server of the test that
// starts it: the release endpoint and key come from the test, everything else is the
// build's own (the test authority included).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/backend_options.hpp"
#include "app/startup.hpp"
#include "shell/gtk/loader.hpp"
#include "update/updater.hpp"

namespace {

// The build's update task, then, when the test asks for it, how the task ended in
// the file it names: the mark after which nothing more of the update happens.
corvane::Result<void> update_and_record(corvane::shell::Application& app,
                                        const corvane::update::UpdaterSettings& settings) {
  auto result = corvane::update::run_update(app, settings);
  if (const char* record = std::getenv("CORVANE_TEST_UPDATE_RECORD")) {
    const std::string partial = std::string(record) + ".tmp";
    std::ofstream(partial) << (result ? "ended" : result.error().message) << '\n';
    std::rename(partial.c_str(), record);
  }
  return result;
}

} // namespace

int main(int argc, char** argv) {
  corvane::config::BuildConfig config = corvane::config::kBuild;
  const char* endpoint = std::getenv("CORVANE_TEST_RELEASE_ENDPOINT");
  const char* key = std::getenv("CORVANE_TEST_RELEASE_PUBKEY");
  if (!endpoint || !key) return 2;
  config.release_endpoint = endpoint;
  config.release_pubkey = key;
  auto factory = corvane::shell::gtk::runtime_factory(corvane::app::backend_options(config));
  return corvane::app::run_client(config, std::vector<std::string>(argv, argv + argc),
                                  std::move(factory), update_and_record);
}
