// The instance lock, the receiver and the sender over real sockets, and the real
// client binary as a second launch.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>

#include <gtest/gtest.h>

#include <atomic>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "corvane/config.hpp"
#include "shell/instance/instance.hpp"
#include "tests/integration/instance/peer.hpp"
#include "tests/integration/instance/process.hpp"
#include "tests/support/eventually.hpp"

namespace corvane::shell::instance {
namespace {

using namespace std::chrono_literals;

// What a receiver has been handed, for a test to wait on.
struct Inbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Handover> received;
  bool acknowledge = true;

  OnHandover handler() {
    return [this](Handover handover, std::shared_ptr<Delivery> delivery) {
      std::lock_guard lock(mutex);
      received.push_back(std::move(handover));
      if (acknowledge) delivery->acknowledge();
      changed.notify_all();
    };
  }
  bool wait_for(std::size_t count, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return received.size() >= count; });
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return received.size();
  }
};

class InstanceTest : public testing::Test {
protected:
  void SetUp() override {
    char name[] = "/tmp/corvane-instance-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
    socket_path = folder + "/" + std::string(config::kBuild.app_id) + ".socket";
    lock_path = folder + "/" + std::string(config::kBuild.app_id) + ".lock";
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  // The client, started as a second launch with this folder as its session's.
  pid_t launch(std::vector<std::string> args,
               std::vector<std::pair<std::string, std::string>> env = {}, std::string cwd = {},
               std::string stderr_file = {}) {
    args.insert(args.begin(), test::client_binary());
    env.emplace_back("XDG_RUNTIME_DIR", folder);
    return test::spawn(
        {std::move(args), std::move(env), std::move(cwd), {}, std::move(stderr_file)});
  }

  std::string folder, socket_path, lock_path;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

Handover sample(std::string arg) {
  return {"/w", {"corvane", std::move(arg)}, ""};
}

TEST_F(InstanceTest, HandOversArriveInOrderAndAreAcknowledged) {
  auto receiver = Receiver::listen(socket_path);
  ASSERT_TRUE(receiver) << receiver.error().message;
  Inbox inbox;
  (*receiver)->serve(inbox.handler());

  for (const char* link : {"corvane://inbox", "corvane://chat"}) {
    auto sender = Sender::connect(socket_path);
    ASSERT_TRUE(sender);
    EXPECT_TRUE(sender->deliver(sample(link), 5s));
  }
  ASSERT_TRUE(inbox.wait_for(2));
  EXPECT_EQ(inbox.received[0], sample("corvane://inbox"));
  EXPECT_EQ(inbox.received[1], sample("corvane://chat"));
}

TEST_F(InstanceTest, ADeliveryDroppedUnacknowledgedEndsTheWait) {
  auto receiver = Receiver::listen(socket_path);
  ASSERT_TRUE(receiver);
  Inbox inbox;
  inbox.acknowledge = false;
  (*receiver)->serve(inbox.handler());
  auto sender = Sender::connect(socket_path);
  ASSERT_TRUE(sender);
  EXPECT_FALSE(sender->deliver(sample("corvane://inbox"), 60s));
  EXPECT_EQ(inbox.size(), 1u);
}

TEST_F(InstanceTest, TheSocketIsPrivateAndGoesWithTheReceiver) {
  {
    auto receiver = Receiver::listen(socket_path);
    ASSERT_TRUE(receiver);
    struct stat info {};
    ASSERT_EQ(lstat(socket_path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(std::filesystem::exists(socket_path));
}

TEST_F(InstanceTest, AStaleSocketIsNotTrustedAndIsReplaced) {
  // What a first instance that crashed leaves behind: a socket file nobody listens on.
  const int dead = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(bind(dead, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(dead);
  EXPECT_FALSE(Sender::connect(socket_path));

  auto receiver = Receiver::listen(socket_path);
  ASSERT_TRUE(receiver) << receiver.error().message;
  Inbox inbox;
  (*receiver)->serve(inbox.handler());
  auto sender = Sender::connect(socket_path);
  ASSERT_TRUE(sender);
  EXPECT_TRUE(sender->deliver(sample("corvane://inbox"), 5s));
}

// Runs `body` in a child that has become the user "nobody"; its exit status.
template <class Body> int as_nobody(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(test::nobody()) != 0 || setuid(test::nobody()) != 0) _exit(100);
    _exit(body());
  }
  return test::wait_exit(pid, 30s).value_or(-1);
}

TEST_F(InstanceTest, AnotherUsersHandOverIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  auto receiver = Receiver::listen(socket_path);
  ASSERT_TRUE(receiver);
  Inbox inbox;
  (*receiver)->serve(inbox.handler());
  // Let the other user reach the socket, so that the peer check is what stops it.
  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(socket_path.c_str(), 0666), 0);

  const int status = as_nobody([&] {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;
    const std::string message = encode(sample("corvane://inbox"));
    // The receiver may close before or after the message is sent; either way it
    // never acknowledges.
    (void)send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    char ack = 0;
    return recv(fd, &ack, 1, 0) == 1 ? 0 : 1; // 1: closed without an acknowledgement
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(inbox.size(), 0u);

  // This user's hand-overs still go through.
  auto sender = Sender::connect(socket_path);
  ASSERT_TRUE(sender);
  EXPECT_TRUE(sender->deliver(sample("corvane://chat"), 5s));
}

TEST_F(InstanceTest, AReceiverOfAnotherUserIsNotHandedAnything) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // Bound while still root, listening as nobody: the peer credentials say nobody.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(2);
    if (setgid(test::nobody()) != 0 || setuid(test::nobody()) != 0 || listen(fd, 4) != 0) _exit(3);
    [[maybe_unused]] const ssize_t said = write(ready[1], "r", 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char r = 0;
  ASSERT_EQ(read(ready[0], &r, 1), 1);
  close(ready[0]);
  EXPECT_FALSE(Sender::connect(socket_path));
  test::signal_child(pid, SIGKILL);
  test::wait_child(pid, nullptr, 0);
}

TEST_F(InstanceTest, TheLockIsHeldForTheProcessAndSeenByOthers) {
  auto first = hold_instance_lock(lock_path);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_TRUE(first.value());
  // Asking again from this process is not another instance.
  EXPECT_TRUE(hold_instance_lock(lock_path).value());
  // Another process finds it taken.
  const pid_t pid = test::spawn({{"/usr/bin/flock", "-n", lock_path, "/bin/true"}, {}, {}});
  EXPECT_EQ(test::wait_exit(pid, 10s), 1);
}

TEST_F(InstanceTest, TheClientHandsOverItsDirectoryArgumentsAndTokenIntact) {
  ASSERT_TRUE(hold_instance_lock(lock_path).value());
  const std::vector<std::string> args = {"corvane://inbox",    "",   "two words", "line\nbreak",
                                         "\xff\xfe not UTF-8", "--", "--flag"};
  const pid_t pid = launch(args, {{"XDG_ACTIVATION_TOKEN", "token-123"}}, folder);

  // The client is still looking for the receiver when it appears.
  std::this_thread::sleep_for(200ms);
  auto receiver = Receiver::listen(socket_path);
  ASSERT_TRUE(receiver);
  Inbox inbox;
  (*receiver)->serve(inbox.handler());

  EXPECT_EQ(test::wait_exit(pid, 30s), 0);
  ASSERT_EQ(inbox.size(), 1u);
  std::vector<std::string> expected_args = args;
  expected_args.insert(expected_args.begin(), test::client_binary());
  EXPECT_EQ(inbox.received[0].args, expected_args);
  EXPECT_EQ(inbox.received[0].working_directory, folder);
  EXPECT_EQ(inbox.received[0].activation_token, "token-123");
}

// A launch that finds the lock taken knows that a client runs: when it cannot reach it,
// it says so and fails rather than reporting success for a link it has lost.
TEST_F(InstanceTest, WithNoReceiverTheClientGivesUpAfterAboutOneSecondAndSaysSo) {
  ASSERT_TRUE(hold_instance_lock(lock_path).value());
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = launch({"corvane://inbox"}, {}, {}, folder + "/stderr");
  EXPECT_EQ(test::wait_exit(pid, 30s), 1);
  // 40 looks, 25 ms apart: it must have looked for the whole second, and not have
  // waited for a hand-over that could never be made.
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 900ms);
  EXPECT_LT(took, 5s);
  EXPECT_EQ(read_file(folder + "/stderr"),
            "error while running Corvane desktop: Corvane runs, but did not take this launch's "
            "arguments\n");
  EXPECT_FALSE(std::filesystem::exists(socket_path)) << "a second launch never listens";
}

TEST_F(InstanceTest, PeersThatStallOrSendGarbageDelayNoLaunch) {
  ASSERT_TRUE(hold_instance_lock(lock_path).value());
  auto receiver = Receiver::listen(socket_path);
  ASSERT_TRUE(receiver);
  Inbox inbox;
  (*receiver)->serve(inbox.handler());

  std::vector<std::unique_ptr<test::HostilePeer>> hostile;
  for (const auto& peer : test::hostile_bytes()) {
    hostile.push_back(std::make_unique<test::HostilePeer>(socket_path, peer.bytes));
    ASSERT_TRUE(hostile.back()->connected()) << peer.what;
  }

  // Real second launches, while every hostile peer still holds its connection. Each
  // waits until its hand-over has been handled, so it must have been by the time the
  // launch ends.
  const char* links[] = {"corvane://inbox", "corvane://chat"};
  for (std::size_t i = 0; i < std::size(links); ++i) {
    EXPECT_EQ(test::wait_exit(launch({links[i]}), 30s), 0) << links[i];
    ASSERT_EQ(inbox.size(), i + 1) << links[i] << " was not handled while its launch waited";
    EXPECT_EQ(inbox.received[i].args.back(), links[i]);
  }

  // The receiver lets go of each of them, at once or when its own time is up.
  for (std::size_t i = 0; i < hostile.size(); ++i)
    EXPECT_TRUE(hostile[i]->dropped_within(10s)) << test::hostile_bytes()[i].what;
  EXPECT_EQ(inbox.size(), std::size(links));
}

// Without the lock and with no client answering, a launch cannot tell whether a client
// runs: it fails, saying why, and starts nothing.
TEST_F(InstanceTest, ARefusedRuntimeFolderFailsTheLaunchAndSaysWhy) {
  const std::string file = folder + "/file";
  std::ofstream(file) << "not a folder";
  const std::string open_folder = folder + "/open";
  ASSERT_EQ(mkdir(open_folder.c_str(), 0755), 0);
  ASSERT_EQ(chmod(open_folder.c_str(), 0755), 0); // whatever the umask
  struct Case {
    const char* what;
    std::string runtime;
    std::string error;
  };
  std::vector<Case> cases = {
      {"not a folder", file, file + " is not a private folder of this user"},
      {"a folder others may enter", open_folder,
       open_folder + " is not a private folder of this user"},
      {"a folder that does not exist", folder + "/missing",
       "cannot examine " + folder + "/missing: No such file or directory"},
  };
  if (geteuid() == 0) {
    const std::string foreign = folder + "/foreign";
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(chown(foreign.c_str(), test::nobody(), test::nobody()), 0);
    cases.push_back(
        {"a folder of another user", foreign, foreign + " is not a private folder of this user"});
  }
  const std::string err = folder + "/stderr";
  for (const auto& c : cases) {
    // No display either: a launch that went on as a first instance could not start.
    const pid_t pid =
        test::spawn({{test::client_binary(), "corvane://inbox"},
                     {{"XDG_RUNTIME_DIR", c.runtime}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
                     {},
                     {},
                     err});
    EXPECT_EQ(test::wait_exit(pid, 30s), 1) << c.what;
    EXPECT_EQ(read_file(err),
              "error while running Corvane desktop: single-instance: " + c.error + "\n")
        << c.what;
    std::error_code ignored;
    EXPECT_FALSE(std::filesystem::exists(
        c.runtime + "/" + std::string(config::kBuild.app_id) + ".lock", ignored))
        << c.what << ": the lock was taken there";
  }
}

// A thread of this process asleep in poll() on `descriptors` descriptors, with a
// timeout of at most `at_most` when one is given. The kernel names a thread's call only
// once the thread is off its processor.
bool asleep_in_poll(std::size_t descriptors,
                    std::chrono::milliseconds at_most = std::chrono::milliseconds::max()) {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream in(task.path() / "syscall");
    std::string call, fds, count, timeout;
    if (!(in >> call >> fds >> count >> timeout) || call != std::to_string(SYS_poll)) continue;
    const int ms = static_cast<int>(std::stoull(timeout, nullptr, 16));
    if (std::stoull(count, nullptr, 16) == descriptors && ms >= 0 && ms <= at_most.count())
      return true;
  }
  return false;
}

// A full receiver makes room only by dropping a peer that has sent nothing for a while:
// launches that have connected but not yet written (a burst on a loaded machine) are
// kept, and the next ones wait in the backlog until there is room.
TEST_F(InstanceTest, AFullReceiverDropsNoLaunchThatHasJustConnected) {
  ASSERT_TRUE(hold_instance_lock(lock_path).value());
  auto receiver = Receiver::listen(socket_path);
  ASSERT_TRUE(receiver);
  Inbox inbox;
  (*receiver)->serve(inbox.handler());

  constexpr std::size_t kSlow = 32; // as many as the receiver reads at once
  // What it polls besides them: its wake-up pipe, its socket and the socket's abstract twin.
  constexpr std::size_t kOwn = 3;
  std::vector<std::unique_ptr<Sender>> slow;
  for (std::size_t i = 0; i < kSlow; ++i) {
    slow.push_back(Sender::connect(socket_path));
    ASSERT_NE(slow.back(), nullptr) << i;
  }
  // All accepted, none has written: the receiver waits on its own descriptors and every
  // one of them.
  ASSERT_TRUE(test::eventually([] { return asleep_in_poll(kSlow + kOwn); }, 5s));
  auto late = Sender::connect(socket_path);
  ASSERT_NE(late, nullptr);
  std::atomic<bool> late_delivered{false};
  std::thread late_launch([&] { late_delivered = late->deliver(sample("late"), 10s); });

  // The receiver has found itself full, with no silent peer to drop, and rests its
  // socket; the slow ones begin, younger than a silent peer.
  EXPECT_TRUE(test::eventually([] { return asleep_in_poll(kSlow + kOwn, 100ms); }, 5s))
      << "the full receiver did not keep the late launch waiting";
  std::vector<std::thread> launches;
  std::atomic<int> delivered{0};
  for (std::size_t i = 0; i < kSlow; ++i)
    launches.emplace_back(
        [&, i] { delivered += slow[i]->deliver(sample(std::to_string(i)), 10s); });
  for (auto& t : launches)
    t.join();
  late_launch.join();
  EXPECT_EQ(delivered.load(), static_cast<int>(kSlow));
  EXPECT_TRUE(late_delivered.load());
  EXPECT_EQ(inbox.size(), kSlow + 1);
}

} // namespace
} // namespace corvane::shell::instance
