// A first instance on the real backend whose hand-over receiver is busy with slow peers
// (one trickling its message byte by byte, others connected and silent) while a burst
// of real second launches of the client binary arrives: every launch ends with 0, and
// every link is handled once, none lost, in the order the launches were handed over.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "app/second_launch.hpp"
#include "app/setup.hpp"
#include "corvane/config.hpp"
#include "desktop/notifications.hpp"
#include "desktop/opener.hpp"
#include "desktop/url_scheme.hpp"
#include "shell/instance/handover.hpp"
#include "tests/integration/instance/peer.hpp"
#include "tests/integration/instance/process.hpp"
#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kLaunches = 100;

std::string link(int i) {
  return "corvane://inbox?launch=" + std::to_string(i);
}

// A peer of the same user that sends a well-formed hand-over a byte at a time, each
// byte a while after the last, within the receiver's limits for one message.
class TricklingPeer {
public:
  TricklingPeer(const std::string& socket_path, const std::string& link) {
    const std::string bytes = shell::instance::encode({"/", {"corvane", link}, ""});
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    thread_ = std::thread([this, bytes] {
      const auto pause = 1500ms / bytes.size();
      for (char byte : bytes) {
        if (send(fd_, &byte, 1, MSG_NOSIGNAL) != 1) return;
        std::this_thread::sleep_for(pause);
      }
      char ack = 0;
      acknowledged_ = recv(fd_, &ack, 1, 0) == 1;
    });
  }
  ~TricklingPeer() {
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  // Waits for the end of the trickle; true when the receiver acknowledged it.
  bool acknowledged() {
    if (thread_.joinable()) thread_.join();
    return acknowledged_;
  }

private:
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> acknowledged_ = false;
};

class HandoverBurst : public testing::Test {
protected:
  void SetUp() override {
    // A runtime folder of this test alone, for this process and its launches.
    char name[] = "/tmp/corvane-burst-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    runtime_ = name;
    setenv("XDG_RUNTIME_DIR", name, 1);
    socket_path_ = runtime_ + "/" + std::string(config::kBuild.app_id) + ".socket";
    ASSERT_TRUE(service_.ready());

    const url::Url production = *url::Url::parse(config::kBuild.prod_origin);
    shell::Builder builder(gtk_factory(), {"corvane"});
    // The client's own single instance, unique in this session; each hand-over is
    // noted on the event loop before the client handles it.
    builder.install(std::make_unique<app::SingleInstanceFacility>(
        std::string(config::kBuild.app_id), app::InstanceScope::session,
        [this, handle = app::second_launch_callback(production)](
            shell::Application& app, const std::vector<std::string>& args, const std::string& cwd) {
          handled_.push_back(args.size() > 1 ? args[1] : "");
          handle(app, args, cwd);
        }));
    builder.install(std::make_unique<desktop::UrlSchemeFacility>(
        std::vector{std::string(config::kBuild.scheme)}));
    builder.install(std::make_unique<desktop::OpenerFacility>(production));
    builder.install(std::make_unique<desktop::NotificationFacility>());
    builder.set_command_handler([](const shell::CommandCall&) -> shell::CommandResult {
      return fail("no page commands here");
    });
    auto built = builder.build();
    ASSERT_TRUE(built.ok()) << built.error().message;
    built_.emplace(std::move(built.value()));
    ASSERT_TRUE(
        app::setup(built_->app(), {production, std::make_shared<std::atomic<bool>>(false), false})
            .ok());
    ASSERT_TRUE(fs::exists(socket_path_));
  }
  void TearDown() override {
    built_.reset();
    fs::remove_all(runtime_);
  }

  Service service_;
  std::string runtime_, socket_path_;
  std::optional<shell::Built> built_;
  std::vector<std::string> handled_;
};

TEST_F(HandoverBurst, EveryLaunchOfABurstIsHandledOnceInOrderWhileSlowPeersHoldOn) {
  std::vector<std::unique_ptr<HostilePeer>> silent;
  for (int i = 0; i < 3; ++i) {
    silent.push_back(std::make_unique<HostilePeer>(socket_path_, ""));
    ASSERT_TRUE(silent.back()->connected());
  }
  TricklingPeer trickling(socket_path_, "corvane://chat?slow");

  // The launches start one right after another, none waiting for the last to end.
  // Whichever had ended (and so had been handled) before another started must have
  // been handled before it.
  std::map<pid_t, int> running;
  std::vector<std::vector<int>> ended_before(kLaunches);
  std::vector<int> ended, status(kLaunches, -1);
  auto reap = [&] {
    for (auto it = running.begin(); it != running.end();) {
      int raw = 0;
      if (wait_child(it->first, &raw, WNOHANG) == it->first) {
        status[it->second] = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        ended.push_back(it->second);
        it = running.erase(it);
      } else {
        ++it;
      }
    }
  };
  for (int i = 0; i < kLaunches; ++i) {
    reap();
    ended_before[i] = ended;
    const pid_t pid = spawn({{client_binary(), link(i)}, {{"XDG_RUNTIME_DIR", runtime_}}, {}});
    ASSERT_GT(pid, 0);
    running[pid] = i;
    g_main_context_iteration(nullptr, FALSE);
  }
  ASSERT_TRUE(pump_until(
      [&] {
        reap();
        return running.empty();
      },
      60000))
      << running.size() << " launches did not end";
  for (int i = 0; i < kLaunches; ++i)
    EXPECT_EQ(status[i], 0) << link(i);

  ASSERT_TRUE(pump_until([&] { return handled_.size() >= kLaunches + 1; }, 20000))
      << handled_.size() << " hand-overs handled";
  EXPECT_TRUE(trickling.acknowledged()) << "the slow peer's hand-over was not acknowledged";
  pump_for(300); // room for a hand-over handled twice
  EXPECT_EQ(handled_.size(), static_cast<std::size_t>(kLaunches) + 1);

  std::map<std::string, int> position;
  for (int p = 0; p < static_cast<int>(handled_.size()); ++p)
    EXPECT_TRUE(position.emplace(handled_[p], p).second) << handled_[p] << " handled twice";
  EXPECT_TRUE(position.contains("corvane://chat?slow"));
  for (int i = 0; i < kLaunches; ++i) {
    ASSERT_TRUE(position.contains(link(i))) << link(i) << " was lost";
    for (int earlier : ended_before[i])
      EXPECT_LT(position[link(earlier)], position[link(i)])
          << link(earlier) << " ended before " << link(i) << " started";
  }
  for (const auto& peer : silent)
    EXPECT_TRUE(peer->dropped_within(10s));
}

} // namespace
} // namespace corvane::test
