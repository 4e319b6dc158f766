// The updater against a release server that fails in the middle of the download: it
// stalls with part of the installer sent, or drops the connection. Nothing is started,
// nothing is left behind, and the client runs on: it still hands over second launches,
// and quits from its tray with status 0 while the download hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "tests/integration/instance/process.hpp"
#include "tests/support/e2e.hpp"
#include "tests/support/release_key.hpp"
#include "tests/support/release_server.hpp"
#include "tests/support/service.hpp"
#include "tests/support/sni_watcher.hpp"
#include "tests/support/zip.hpp"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kManifestPath = "/desktop/windows/latest.json";
constexpr const char* kInstallerPath = "/files/installer.zip";

fs::path make_temp(const char* what) {
  // mkdtemp fills in the XXXXXX in place, so it needs a writable string of its own. A failure
  // gives an empty path, which SetUp checks.
  std::string tmpl = std::string("/tmp/corvane-") + what + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

std::size_t count_entries(const fs::path& dir) {
  // Counts direct entries only. The empty braces become the end iterator, and a directory that
  // does not exist makes the iterator throw.
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

// Holds a handler of the release server until the test lets it go.
class Gate {
public:
  void wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wake-ups and an open() that came first: the wait then returns
    // at once. Nothing closes the gate again.
    changed_.wait(lock, [this] { return open_; });
  }
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// stall keeps the connection open after half the archive; the other two end it there, once without
// an announced length and once short of the announced one.
enum class Failure { stall, drop_chunked, drop_with_length };

class UpdateFaults : public testing::TestWithParam<Failure> {
protected:
  void SetUp() override {
    // A failed assertion here skips the test body but not TearDown, which therefore checks what it
    // cleans up.
    ASSERT_TRUE(key_.ready() && service_.ready() && server_.ready() && watcher_.ready());
    temp_ = make_temp("update-faults-tmp");
    records_ = make_temp("update-faults-records");
    ASSERT_FALSE(temp_.empty() || records_.empty());
    // A valid installer whose start would be seen: the download never completes.
    const std::string zip = make_zip(
        {{"Corvane-1.2.0-setup.exe",
          "#!/bin/sh\ntouch '" + (records_ / "started").string() + "'\n" + std::string(200000, '#'),
          0755}});
    // The signature is made over the whole archive, so the half that gets sent cannot match it.
    server_.serve(kManifestPath, 200,
                  R"({"version":"1.2.0","pub_date":"2026-12-18T12:00:00Z","platforms":{)"
                  R"("windows-x86_64-nsis":{"url":")" +
                      server_.url(kInstallerPath) + R"(","signature":")" +
                      key_.sign(zip, "version:1.2.0") + "\"}}}");
    const std::string half = zip.substr(0, zip.size() / 2);
    const auto failure = GetParam();
    // half, size and failure are captured by value because the handler runs after SetUp has
    // returned.
    server_.on(kInstallerPath, [this, half, size = zip.size(), failure](const httplib::Request&,
                                                                        httplib::Response& res) {
      // The provider is called repeatedly for one response, and copies of the lambda must share
      // this flag. A new request gets a new flag and so receives the first half again.
      auto sent = std::make_shared<bool>(false);
      auto send_half_then_fail = [this, half, sent, failure](httplib::DataSink& sink) {
        if (!*sent) {
          *sent = true;
          sink.write(half.data(), half.size());
          // Set only after the write, so a test that sees it knows the first half has been handed
          // to the sink. Returning true asks for the second call, the one that fails.
          download_started_ = true;
          return true;
        }
        if (failure == Failure::stall) gate_.wait();
        return false; // the connection goes
      };
      // Announces the full size although only half follows, so the client can tell from the length
      // that the body is short. The chunked variant breaks off without its final chunk instead.
      if (failure == Failure::drop_with_length)
        res.set_content_provider(
            size, "application/octet-stream",
            [send_half_then_fail](std::size_t, std::size_t, httplib::DataSink& sink) mutable {
              return send_half_then_fail(sink);
            });
      else
        res.set_chunked_content_provider(
            "application/octet-stream",
            [send_half_then_fail](std::size_t, httplib::DataSink& sink) mutable {
              return send_half_then_fail(sink);
            });
    });
  }
  void TearDown() override {
    // Releases a stalled handler while the gate still exists; nothing else opens it. In the drop
    // cases no one waits.
    gate_.open();
    // Still positive only if the test stopped before it had reaped the client.
    if (client_ > 0) {
      signal_child(client_, SIGKILL);
      wait_child(client_, nullptr, 0);
    }
    if (!temp_.empty()) fs::remove_all(temp_);
    if (!records_.empty()) fs::remove_all(records_);
  }

  pid_t start(const std::string& link) {
    // Both launches get the same environment. TMPDIR points at a directory of the test's own, so
    // anything left in it can be counted.
    return spawn({{std::string(CORVANE_BUILD_DIR) + "/update_client", link},
                  {{"TMPDIR", temp_.string()},
                   {"CORVANE_TEST_RELEASE_ENDPOINT", server_.url(kManifestPath)},
                   {"CORVANE_TEST_RELEASE_PUBKEY", key_.public_key()}},
                  {}});
  }
  bool seen(const std::string& request) const {
    const auto lines = service_.requests();
    return std::find(lines.begin(), lines.end(), request) != lines.end();
  }
  bool running() const { return wait_child(client_, nullptr, WNOHANG) == 0; }

  ReleaseKey key_;
  Service service_;
  ReleaseServer server_;
  SniWatcher watcher_;
  Gate gate_;
  // Atomic because the server's handler sets it while the test polls it.
  std::atomic<bool> download_started_ = false;
  fs::path temp_, records_;
  pid_t client_ = -1;
};

TEST_P(UpdateFaults, NothingIsStartedAndTheClientRunsOn) {
  client_ = start("corvane://inbox");
  ASSERT_GT(client_, 0);
  // The closing dash ends the process id: the prefix for 41 does not match an item of 412.
  const std::string item =
      watcher_.wait_for_item("org.kde.StatusNotifierItem-" + std::to_string(client_) + "-");
  ASSERT_FALSE(item.empty());
  ASSERT_TRUE(pump_until([&] { return download_started_.load(); }, 30000)) << "no download";

  // While the download hangs or after it broke off, a second launch is handed over.
  const pid_t second = start("corvane://chat");
  // A launch that became a second client would keep running and time out here.
  EXPECT_TRUE(pump_until([&] { return wait_child(second, nullptr, WNOHANG) == second; }, 30000));
  EXPECT_TRUE(pump_until([&] { return seen("GET /chat"); }, 20000)) << "the link was not opened";
  // Leaves time for a wrongly started installer or a late exit to show before the checks below.
  pump_for(500);
  EXPECT_TRUE(running());
  EXPECT_FALSE(fs::exists(records_ / "started"));
  // A stalled download is still in progress, so its partial data may be there; only a broken one
  // must be gone.
  if (GetParam() != Failure::stall) {
    EXPECT_TRUE(pump_until([&] { return count_entries(temp_) == 0; }, 5000))
        << "the broken download was left behind";
  }

  // Quitting does not wait for a download that hangs.
  ASSERT_TRUE(choose_quit(item));
  int status = -1;
  // The gate is still closed here, so the client has to end without the server's help.
  ASSERT_TRUE(pump_until([&] { return wait_child(client_, &status, WNOHANG) == client_; }, 20000))
      << "the client did not end";
  // The process has been reaped, so TearDown must not signal an id that may by now belong to
  // another.
  client_ = -1;
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Checked again because quitting, too, must not start the installer.
  EXPECT_FALSE(fs::exists(records_ / "started"));
}

INSTANTIATE_TEST_SUITE_P(Failures, UpdateFaults,
                         testing::Values(Failure::stall, Failure::drop_chunked,
                                         Failure::drop_with_length),
                         [](const auto& info) {
                           // The names become test name suffixes, as in
                           // Failures/UpdateFaults.NothingIsStartedAndTheClientRunsOn/Stall, and
                           // must be unique and free of spaces and dashes.
                           switch (info.param) {
                           case Failure::stall:
                             return std::string("Stall");
                           case Failure::drop_chunked:
                             return std::string("DropChunked");
                           case Failure::drop_with_length:
                             return std::string("DropWithLength");
                           }
                           return std::string();
                         });

} // namespace
} // namespace corvane::test
