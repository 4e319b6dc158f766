// Where the real client meets the first instance of the user's session: after the
// session's folder was cleaned away under a running client, beside a socket another
// user took first, and without $XDG_RUNTIME_DIR. The first instance is this test's
// receiver; the second launches are real processes.
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "corvane/config.hpp"
#include "shell/instance/instance.hpp"
#include "tests/integration/instance/process.hpp"

namespace corvane::shell::instance {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The links a receiver has been handed.
struct Links {
  std::mutex mutex;
  std::vector<std::string> received;

  OnHandover handler() {
    return [this](Handover handover, std::shared_ptr<Delivery> delivery) {
      std::lock_guard lock(mutex);
      received.push_back(handover.args.back());
      delivery->acknowledge();
    };
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mutex);
    return received;
  }
};

class SessionTest : public testing::Test {
protected:
  void SetUp() override {
    char name[] = "/tmp/corvane-session-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    root = name;
  }
  void TearDown() override { fs::remove_all(root); }

  static std::string name_in(const fs::path& folder, const char* suffix) {
    return (folder / (std::string(config::kBuild.app_id) + suffix)).string();
  }
  // A first instance in `folder`: its lock held, its receiver listening.
  std::unique_ptr<Receiver> first_instance_in(const fs::path& folder) {
    EXPECT_TRUE(hold_instance_lock(name_in(folder, ".lock")).value());
    auto receiver = Receiver::listen(name_in(folder, ".socket"));
    EXPECT_TRUE(receiver) << receiver.error().message;
    if (!receiver) return nullptr;
    (*receiver)->serve(links.handler());
    return std::move(receiver.value());
  }
  // The client with `link`, the environment changed as given, and no display: a launch
  // that went on as a first instance could not start. Its exit status.
  std::optional<int> launch(const std::string& link,
                            std::vector<std::pair<std::string, std::string>> env,
                            std::vector<std::string> unset = {}) {
    env.emplace_back("DISPLAY", "");
    env.emplace_back("WAYLAND_DISPLAY", "");
    return test::wait_exit(
        test::spawn({{test::client_binary(), link}, std::move(env), {}, std::move(unset)}), 30s);
  }

  fs::path root;
  Links links;
};

// Cleaning the runtime folder (a logout's, a tidying script's) removes the lock file and
// the socket from under a running client. Launches must still reach it, before and after
// the folder is made again, and none may take a new lock and start a second client.
TEST_F(SessionTest, AClientWhoseFolderWasCleanedAwayIsStillReachedAndNoSecondStarts) {
  const fs::path runtime = root / "runtime";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  const auto receiver = first_instance_in(runtime);
  ASSERT_TRUE(receiver);
  const std::vector<std::pair<std::string, std::string>> env = {{"XDG_RUNTIME_DIR", runtime}};

  fs::remove_all(runtime);
  EXPECT_EQ(launch("corvane://chat", env), 0) << "the folder gone";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  EXPECT_EQ(launch("corvane://inbox", env), 0) << "the folder made again, empty";
  EXPECT_EQ(links.all(), (std::vector<std::string>{"corvane://chat", "corvane://inbox"}));
  EXPECT_FALSE(fs::exists(name_in(runtime, ".socket"))) << "a launch listened";
  // The lock file the last launch made is free again: it ended.
  const pid_t flock =
      test::spawn({{"/usr/bin/flock", "-n", name_in(runtime, ".lock"), "/bin/true"}, {}, {}});
  EXPECT_EQ(test::wait_exit(flock, 10s), 0);
}

// Anyone may bind a name in the abstract namespace. Another user who takes the
// socket's abstract twin first neither keeps the client from starting nor is handed
// anything.
TEST_F(SessionTest, AnotherUserHoldingTheAbstractTwinIsPassedOver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const std::string socket_path = name_in(root, ".socket");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t squatter = fork();
  if (squatter == 0) {
    if (setgid(test::nobody()) != 0 || setuid(test::nobody()) != 0) _exit(2);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, socket_path.data(), socket_path.size());
    const auto size =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + socket_path.size());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 4) != 0) _exit(3);
    [[maybe_unused]] const ssize_t said = write(ready[1], "r", 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char r = 0;
  const bool squatting = read(ready[0], &r, 1) == 1;
  close(ready[0]);

  if (squatting) {
    const auto receiver = first_instance_in(root);
    EXPECT_TRUE(receiver) << "the squatter kept the first instance from listening";
    EXPECT_EQ(launch("corvane://inbox", {{"XDG_RUNTIME_DIR", root}}), 0);
    EXPECT_EQ(links.all(), std::vector<std::string>{"corvane://inbox"});
  }
  test::signal_child(squatter, SIGKILL);
  test::wait_child(squatter, nullptr, 0);
  ASSERT_TRUE(squatting) << "the other user could not bind the twin";
}

// Without $XDG_RUNTIME_DIR (or with a relative one, which the base-directory rules say
// to ignore) the session meets in the user's cache folder, as GLib's runtime folder
// falls back: a folder only this user can create, unlike a name in /tmp.
TEST_F(SessionTest, WithoutARuntimeFolderTheSessionMeetsInTheUsersCacheFolder) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> env;
    std::vector<std::string> unset;
    fs::path folder; // where the first instance listens
    fs::perms mode;
  };
  const fs::path home = root / "home", cache = root / "cache";
  const auto open_to_read = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
  const Case cases[] = {
      {"XDG_CACHE_HOME",
       {{"XDG_CACHE_HOME", cache}},
       {"XDG_RUNTIME_DIR"},
       cache,
       fs::perms::owner_all},
      {"a relative XDG_RUNTIME_DIR",
       {{"XDG_RUNTIME_DIR", "run"}, {"XDG_CACHE_HOME", cache / "2"}},
       {},
       cache / "2",
       fs::perms::owner_all},
      {"HOME",
       {{"HOME", home}},
       {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"},
       home / ".cache",
       fs::perms::owner_all},
      {"a relative XDG_CACHE_HOME",
       {{"HOME", home / "2"}, {"XDG_CACHE_HOME", "cache"}},
       {"XDG_RUNTIME_DIR"},
       home / "2/.cache",
       fs::perms::owner_all},
      {"a cache folder others may read",
       {{"XDG_CACHE_HOME", cache / "3"}},
       {"XDG_RUNTIME_DIR"},
       cache / "3",
       open_to_read},
  };
  for (const auto& c : cases) {
    fs::create_directories(c.folder);
    fs::permissions(c.folder, c.mode);
    const auto receiver = first_instance_in(c.folder);
    ASSERT_TRUE(receiver) << c.what;
    const std::string link = std::string("corvane://") + c.what;
    EXPECT_EQ(launch(link, c.env, c.unset), 0) << c.what;
    const auto received = links.all();
    EXPECT_TRUE(!received.empty() && received.back() == link) << c.what << ": not handed over";
  }
}

TEST_F(SessionTest, AMissingCacheFolderIsMadePrivateAndOneOthersMayWriteToIsRefused) {
  // Made, mode 0700, and the lock taken there (the launch then fails for want of a display).
  const fs::path missing = root / "new/cache";
  EXPECT_NE(launch("corvane://inbox", {{"XDG_CACHE_HOME", missing}}, {"XDG_RUNTIME_DIR"}), 0);
  ASSERT_TRUE(fs::is_directory(missing));
  EXPECT_EQ(fs::status(missing).permissions(), fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(name_in(missing, ".lock")));

  const fs::path shared = root / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all);
  EXPECT_EQ(launch("corvane://inbox", {{"XDG_CACHE_HOME", shared}}, {"XDG_RUNTIME_DIR"}), 1);
  EXPECT_FALSE(fs::exists(name_in(shared, ".lock"))) << "the lock was taken there";
}

} // namespace
} // namespace corvane::shell::instance
