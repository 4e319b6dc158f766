// The real client under Xvfb against a local HTTPS release server: every failure path
// leaves it running and leaves nothing behind; a signed release is started with the
// relaunch link and ends the client with status 0, window state untouched; the event
// loop keeps answering while the release server is slow. Last, the demo build itself
// installs a demo release from the substitute service and is started again.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "corvane/config.hpp"
#include "tests/integration/instance/process.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/release_key.hpp"
#include "tests/support/release_server.hpp"
#include "tests/support/service.hpp"
#include "tests/support/zip.hpp"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kManifestPath = "/desktop/windows/latest.json";

fs::path make_temp(const char* what) {
  std::string tmpl = std::string("/tmp/corvane-") + what + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::size_t count_entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

std::string binary(const char* name) {
  return std::string(CORVANE_BUILD_DIR) + "/" + name;
}

class UpdateE2E : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(key.ready());
    temp = make_temp("update-e2e-tmp");
    records = make_temp("update-e2e-records");
    ASSERT_FALSE(temp.empty() || records.empty());
    // A window-state file as an earlier run left it.
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config_home, nullptr) << "run under scripts/e2e-env";
    state_file = fs::path(config_home) / std::string(config::kBuild.app_id) / ".window-state.json";
    fs::create_directories(state_file.parent_path());
    std::ofstream(state_file) << kState;
  }
  void TearDown() override {
    end(client);
    fs::remove(state_file);
    if (!temp.empty()) fs::remove_all(temp);
    if (!records.empty()) fs::remove_all(records);
  }

  static void end(pid_t& pid) {
    if (pid > 0) {
      kill(pid, SIGTERM);
      wait_exit(pid, 10s);
    }
    pid = -1;
  }

  pid_t start(const std::string& program, const std::string& endpoint,
              const std::string& public_key, const std::string& link = "corvane://inbox") {
    return spawn({{program, link},
                  {{"TMPDIR", temp.string()},
                   {"CORVANE_TEST_RELEASE_ENDPOINT", endpoint},
                   {"CORVANE_TEST_UPDATE_RECORD", (records / "update-ended").string()},
                   {"CORVANE_TEST_RELEASE_PUBKEY", public_key}},
                  {}});
  }
  pid_t start_client() {
    return start(binary("update_client"), server.url(kManifestPath), key.public_key());
  }

  bool manifest_asked() const {
    for (const auto& r : server.seen())
      if (r.path == kManifestPath) return true;
    return false;
  }
  bool seen_download() const {
    for (const auto& r : server.seen())
      if (r.path == "/files/installer.zip") return true;
    return false;
  }
  bool running(pid_t pid) const { return waitpid(pid, nullptr, WNOHANG) == 0; }
  // The update task of the client has returned, having done all it was going to.
  bool update_ended() const { return fs::exists(records / "update-ended"); }

  // A small program that writes its arguments, one a line, where the test reads them.
  std::string recorder() const {
    const std::string out = (records / "args").string();
    return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + ".tmp'\nmv '" +
           out + ".tmp' '" + out + "'\n";
  }
  void publish(const std::string& installer, const std::string& signature) {
    server.serve(kManifestPath, 200,
                 R"({"version":"1.2.0","pub_date":"2026-12-18T12:00:00Z","platforms":{)"
                 R"("windows-x86_64-nsis":{"url":")" +
                     server.url("/files/installer.zip") + R"(","signature":")" + signature +
                     "\"}}}");
    server.serve("/files/installer.zip", 200, installer, "application/octet-stream");
  }

  static constexpr const char* kState =
      R"({"main":{"width":1000,"height":700,"x":10,"y":20,"prev_x":10,"prev_y":20,)"
      R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false}})";

  Service service;
  ReleaseServer server;
  ReleaseKey key;
  fs::path temp, records, state_file;
  pid_t client = -1;
};

TEST_F(UpdateE2E, FailedOrNeedlessChecksLeaveTheClientRunning) {
  ASSERT_TRUE(service.ready() && server.ready());
  const std::string url = server.url("/files/installer.zip");
  struct Case {
    const char* what;
    int status;
    std::string body;
  };
  const Case kCases[] = {
      {"204", 204, ""},
      {"404", 404, "{}"},
      {"500", 500, "{}"},
      {"a body that is not JSON", 200, "<html>release</html>"},
      {"a bad pub_date", 200,
       R"({"version":"1.2.0","pub_date":"2026-13-01T00:00:00Z","url":")" + url +
           R"(","signature":"s"})"},
      {"an older version", 200, R"({"version":"0.0.9","url":")" + url + R"(","signature":"s"})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    server.serve(kManifestPath, c.status, c.body);
    const std::size_t pages = service.requests().size();
    client = start_client();
    ASSERT_TRUE(eventually([&] { return manifest_asked(); })) << "no check";
    ASSERT_TRUE(eventually([&] { return service.requests().size() > pages; })) << "no page";
    ASSERT_TRUE(eventually([&] { return update_ended(); })) << "the check did not end";
    fs::remove(records / "update-ended");
    EXPECT_TRUE(running(client));
    EXPECT_FALSE(seen_download());
    EXPECT_EQ(count_entries(temp), 0u);
    EXPECT_EQ(read_all(state_file), kState) << "the window state was written";
    // SIGTERM ends the client as a quit does, which saves the window state.
    end(client);
    std::ofstream(state_file) << kState;
    server.serve(kManifestPath, 404, "");
  }
}

TEST_F(UpdateE2E, ASignedReleaseStartsWithTheLinkAndEndsTheClient) {
  ASSERT_TRUE(service.ready() && server.ready());
  const std::string zip = make_zip({{"Corvane-1.2.0-setup.exe", recorder(), 0755}});
  publish(zip, key.sign(zip, "timestamp:1\tversion:1.2.0"));
  client = start_client();
  EXPECT_EQ(wait_exit(client, 30s), 0);
  client = -1;
  ASSERT_TRUE(eventually([&] { return fs::exists(records / "args"); }));
  EXPECT_EQ(read_all(records / "args"), "/P\n/UPDATE\n/R\n/ARGS\ncorvane://inbox\n");
  EXPECT_EQ(read_all(state_file), kState) << "the window state was written on the way out";
  ASSERT_EQ(count_entries(temp), 1u);
  EXPECT_TRUE(std::regex_match(fs::directory_iterator(temp)->path().filename().string(),
                               std::regex("Corvane-1\\.2\\.0-updater-[A-Za-z0-9]{6}")));
}

TEST_F(UpdateE2E, ABadSignatureStartsNothingAndSavesNothing) {
  ASSERT_TRUE(service.ready() && server.ready());
  const std::string zip = make_zip({{"Corvane-1.2.0-setup.exe", recorder(), 0755}});
  publish(zip, ReleaseKey().sign(zip, "version:1.2.0"));
  client = start_client();
  ASSERT_TRUE(eventually([&] { return seen_download(); }));
  ASSERT_TRUE(eventually([&] { return update_ended(); })) << "the update did not end";
  EXPECT_TRUE(running(client));
  EXPECT_EQ(count_entries(temp), 0u);
  EXPECT_FALSE(fs::exists(records / "args"));
  EXPECT_EQ(read_all(state_file), kState);
}

TEST_F(UpdateE2E, TheClientAnswersWhileTheReleaseServerIsSlow) {
  ASSERT_TRUE(service.ready() && server.ready());
  // The manifest trickles out a byte at a time for several seconds.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  server.on(kManifestPath, [finished](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "application/json", [finished, sent = 0](std::size_t, httplib::DataSink& sink) mutable {
          if (sent++ == 80) {
            finished->store(true);
            sink.done();
            return true;
          }
          std::this_thread::sleep_for(100ms);
          return sink.write(" ", 1);
        });
  });
  client = start_client();
  ASSERT_TRUE(eventually([&] { return manifest_asked(); }));
  // A second launch is handed over and routed by the running client's event loop.
  const pid_t second =
      start(binary("update_client"), server.url(kManifestPath), key.public_key(), "corvane://chat");
  EXPECT_EQ(wait_exit(second, 20s), 0);
  EXPECT_TRUE(eventually([&] {
    const auto lines = service.requests();
    return std::find(lines.begin(), lines.end(), "GET /chat") != lines.end();
  }));
  EXPECT_FALSE(finished->load()) << "the check ended before the client answered";
  EXPECT_TRUE(running(client));
}

// The demo build as `make run` starts it: its own release key and test authority, the
// substitute service publishing a release signed by the release tool. The demo
// installer takes the release down and starts the client again with its link.
TEST(DemoRelease, TheDemoBuildInstallsItAndIsStartedAgainWithItsLink) {
  if (config::kBuild.release_pubkey.empty()) GTEST_SKIP() << "this build has no release key";
  const fs::path dir = make_temp("demo-release"), records = make_temp("demo-records"),
                 temp = make_temp("demo-tmp");
  ASSERT_FALSE(dir.empty() || records.empty() || temp.empty());
  const std::string port = std::to_string(CORVANE_DEMO_PORT);
  const std::string zip_name = "Corvane-0.2.0-setup.zip";
  const std::string installer =
      "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
      (records / "args").string() + "'\nmv '" + (dir / "latest.json").string() + "' '" +
      (dir / "latest.json.installed").string() + "'\necho $$ > '" + (records / "pid.tmp").string() +
      "'\nmv '" + (records / "pid.tmp").string() + "' '" + (records / "pid").string() +
      // As an installer does, wait (a while at most) for the client that started it to
      // end, which is when it lets go of the instance lock: a client started while the
      // old one still runs would only try to hand over to it. (The installer runs in a
      // session of its own, so the old client is not its parent.)
      "'\nfor i in $(seq 100); do flock -n \"$XDG_RUNTIME_DIR/" +
      std::string(config::kBuild.app_id) +
      ".lock\" true && break; sleep 0.1; done\n"
      "while [ $# -gt 0 ] && [ \"$1\" != /ARGS ]; do shift; done\n"
      "[ $# -gt 0 ] && shift\nexec '" +
      binary("corvane") + "' \"$@\"\n";
  std::ofstream(dir / zip_name, std::ios::binary)
      << make_zip({{"Corvane-setup.exe", installer, 0755}});
  const pid_t tool =
      spawn({{binary("corvane_release"), "--key",
              std::string(CORVANE_BUILD_DIR) + "/release-key/demo.key", "--installer",
              (dir / zip_name).string(), "--version", "0.2.0", "--url",
              "https://localhost:" + port + "/desktop/windows/files/" + zip_name, "--manifest",
              (dir / "latest.json").string()},
             {},
             {}});
  ASSERT_EQ(wait_exit(tool, 20s), 0);

  const std::string log = (dir / "requests.txt").string();
  pid_t service =
      spawn({{binary("demo_service"), "--port", port, "--cert",
              std::string(CORVANE_TLS_DIR) + "/srv.pem", "--key",
              std::string(CORVANE_TLS_DIR) + "/srv.key", "--log", log, "--release", dir.string()},
             {},
             {}});
  ASSERT_TRUE(wait_for_port(CORVANE_DEMO_PORT, 10000));
  const pid_t first =
      spawn({{binary("corvane"), "corvane://inbox"}, {{"TMPDIR", temp.string()}}, {}});
  EXPECT_EQ(wait_exit(first, 30s), 0);
  EXPECT_TRUE(eventually([&] { return fs::exists(records / "pid"); }));
  EXPECT_EQ(read_all(records / "args"), "/P\n/UPDATE\n/R\n/ARGS\ncorvane://inbox\n");

  // The client started again loads the linked page, and finds nothing newer. The first
  // one may have ended before its page was asked for.
  const auto inbox_after_install = [&] {
    std::istringstream lines(read_all(log));
    bool installed = false;
    for (std::string line; std::getline(lines, line);) {
      installed = installed || line == "GET /desktop/windows/files/" + zip_name;
      if (installed && line == "GET /inbox") return true;
    }
    return false;
  };
  EXPECT_TRUE(eventually(inbox_after_install)) << read_all(log);
  const pid_t again = std::atoi(read_all(records / "pid").c_str());
  if (again > 0) {
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(kill(again, 0), 0) << "the client started again did not stay";
    kill(again, SIGTERM);
    EXPECT_TRUE(eventually([&] { return kill(again, 0) != 0; }, 10s));
  }
  kill(service, SIGTERM);
  wait_exit(service, 10s);
  fs::remove_all(dir);
  fs::remove_all(records);
  fs::remove_all(temp);
}

} // namespace
} // namespace corvane::test
