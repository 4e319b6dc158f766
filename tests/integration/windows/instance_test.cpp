// The Windows instance lock, pipe and hand-over, in this process and with the
// client's start-up as real second-launch processes (second_launch_client.exe).
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "shell/instance/instance.hpp"
#include "shell/process/start_program.hpp"
#include "tests/integration/windows/process.hpp"

namespace corvane::shell::instance {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// What a receiver has been handed, for a test to wait on. Deliveries are held until
// released, so that a test can keep the first instance busy.
struct Inbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Handover> received;
  std::vector<std::shared_ptr<Delivery>> held;
  bool acknowledge = true;

  OnHandover handler() {
    return [this](Handover handover, std::shared_ptr<Delivery> delivery) {
      std::lock_guard lock(mutex);
      received.push_back(std::move(handover));
      if (acknowledge)
        delivery->acknowledge();
      else
        held.push_back(std::move(delivery));
      changed.notify_all();
    };
  }
  bool wait_for(std::size_t count, std::chrono::milliseconds limit = 20s) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return received.size() >= count; });
  }
  void release() {
    std::lock_guard lock(mutex);
    for (auto& delivery : held)
      delivery->acknowledge();
    held.clear();
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return received.size();
  }
};

// A process of the same user that connects to the pipe and sends `bytes`, then keeps
// its end open for as long as the object lives.
class HostilePeer {
public:
  HostilePeer(const std::string& pipe_name, const std::string& bytes) {
    const std::wstring name = test::wide(pipe_name);
    for (int look = 0; look < 100 && pipe_ == INVALID_HANDLE_VALUE; ++look) {
      pipe_ = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                          nullptr);
      if (pipe_ == INVALID_HANDLE_VALUE) WaitNamedPipeW(name.c_str(), 100);
    }
    DWORD written = 0;
    connected_ = pipe_ != INVALID_HANDLE_VALUE &&
                 (bytes.empty() || (WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()),
                                              &written, nullptr) &&
                                    written == bytes.size()));
  }
  ~HostilePeer() {
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
  }
  HostilePeer(const HostilePeer&) = delete;
  HostilePeer& operator=(const HostilePeer&) = delete;

  bool connected() const { return connected_; }
  // True when the receiver closes its end within `limit` without having acknowledged
  // anything.
  bool dropped_within(std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      DWORD available = 0;
      if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr)) return true;
      if (available > 0) return false;
      Sleep(20);
    }
    return false;
  }

private:
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
  bool connected_ = false;
};

struct HostileBytes {
  const char* what;
  std::string bytes;
};

// What the hostile peers send; several stay silent, as one is not enough to make a
// second launch give up when they are served one at a time.
const HostileBytes kHostile[] = {
    {"silent", ""},
    {"silent too", ""},
    {"silent as well", ""},
    {"a partial header", "CVH"},
    {"a header without its payload", std::string("CVH1\0\0\0\x32", 8)},
    {"the largest length, a few bytes of it", std::string("CVH1\x01\0\0\0abc", 11)},
    {"a huge length", std::string("CVH1\xff\xff\xff\xff", 8)},
    {"garbage", "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
};

std::string narrow(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// Beside this test program.
std::string client_program() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return narrow(fs::path(std::wstring(path, length)).parent_path() / "second_launch_client.exe");
}

class WindowsInstanceTest : public testing::Test {
protected:
  void SetUp() override {
    // Names of this test alone: the lock is held until this process ends.
    static int serial = 0;
    app_id = "com.corvane.test." + std::to_string(GetCurrentProcessId()) + "." +
             std::to_string(++serial);
    SetEnvironmentVariableW(L"CORVANE_TEST_APP_ID", test::wide(app_id).c_str());
    auto found = session_location(app_id);
    ASSERT_TRUE(found) << found.error().message;
    location = *found;
  }

  // The client's start-up, launched with these arguments after the program path.
  std::unique_ptr<test::Process> launch(std::vector<std::string> args, std::string cwd = {}) {
    args.insert(args.begin(), client_program());
    return std::make_unique<test::Process>(args, cwd);
  }

  std::string app_id;
  Location location;
};

Handover sample(std::string arg) {
  return {"C:\\w", {"corvane", std::move(arg)}, ""};
}

TEST_F(WindowsInstanceTest, NamesComeFromTheApplicationIdentifier) {
  EXPECT_EQ(location.lock.rfind("Local\\" + app_id + ".session", 0), 0u) << location.lock;
  EXPECT_EQ(location.endpoint.rfind("\\\\.\\pipe\\" + app_id + ".session", 0), 0u)
      << location.endpoint;
  auto own = process_location(app_id);
  ASSERT_TRUE(own);
  EXPECT_NE(own->lock, location.lock);
  EXPECT_NE(own->endpoint, location.endpoint);
}

TEST_F(WindowsInstanceTest, HandOversArriveInOrderAndAreAcknowledged) {
  auto receiver = Receiver::listen(location.endpoint);
  ASSERT_TRUE(receiver) << receiver.error().message;
  Inbox inbox;
  (*receiver)->serve(inbox.handler());
  // The large one is far more than the pipe's buffer: read in many pieces.
  const std::string arguments[] = {"corvane://inbox", std::string(1 << 20, 'a'), "corvane://chat"};
  for (const auto& arg : arguments) {
    auto sender = Sender::connect(location.endpoint);
    ASSERT_TRUE(sender);
    EXPECT_TRUE(sender->deliver(sample(arg), 5s));
  }
  ASSERT_TRUE(inbox.wait_for(std::size(arguments)));
  for (std::size_t i = 0; i < std::size(arguments); ++i)
    EXPECT_EQ(inbox.received[i], sample(arguments[i])) << i;
}

TEST_F(WindowsInstanceTest, ADeliveryDroppedUnacknowledgedEndsTheWait) {
  auto receiver = Receiver::listen(location.endpoint);
  ASSERT_TRUE(receiver);
  Inbox inbox;
  (*receiver)->serve([&](Handover handover, std::shared_ptr<Delivery>) {
    std::lock_guard lock(inbox.mutex);
    inbox.received.push_back(std::move(handover));
  });
  auto sender = Sender::connect(location.endpoint);
  ASSERT_TRUE(sender);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(sender->deliver(sample("corvane://inbox"), 60s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  EXPECT_EQ(inbox.size(), 1u);
}

TEST_F(WindowsInstanceTest, NoReceiverMeansNotFoundAndTheLockIsTakenOnce) {
  EXPECT_FALSE(Sender::connect(location.endpoint));
  auto first = hold_instance_lock(location.lock);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_TRUE(*first);
  // Asking again from this process is not another instance.
  EXPECT_TRUE(*hold_instance_lock(location.lock));
}

TEST_F(WindowsInstanceTest, APipeSomeoneElseCreatedFirstIsNotShared) {
  // A squatter's pipe under our name: listening on it would hand our callers to it.
  HANDLE squatter =
      CreateNamedPipeW(test::wide(location.endpoint).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                       PIPE_UNLIMITED_INSTANCES, 512, 512, 0, nullptr);
  ASSERT_NE(squatter, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Receiver::listen(location.endpoint));
  CloseHandle(squatter);
  EXPECT_TRUE(Receiver::listen(location.endpoint));
}

TEST_F(WindowsInstanceTest, TheClientHandsOverItsDirectoryAndArgumentsIntactAndEndsWithZero) {
  ASSERT_TRUE(*hold_instance_lock(location.lock));
  const fs::path folder =
      fs::temp_directory_path() / test::wide("corvane t\u00e9st \u65e5\u672c " + app_id);
  fs::create_directories(folder);
  const std::string cwd = narrow(folder);
  const std::vector<std::string> args = {"corvane://inbox", "",
                                         "two words",       "line\nbreak",
                                         "say \"hi\"",      "C:\\dir with\\ \\\\",
                                         "trailing\\",      "caf\u00e9 \u65e5\u672c \U0001F600",
                                         "--flag"};
  auto client = launch(args, cwd);
  ASSERT_TRUE(client->started());

  // The client is still looking for the receiver when it appears.
  Sleep(300);
  auto receiver = Receiver::listen(location.endpoint);
  ASSERT_TRUE(receiver) << receiver.error().message;
  Inbox inbox;
  (*receiver)->serve(inbox.handler());

  EXPECT_EQ(client->wait(30s), 0u);
  ASSERT_EQ(inbox.size(), 1u);
  std::vector<std::string> expected = args;
  expected.insert(expected.begin(), client_program());
  EXPECT_EQ(inbox.received[0].args, expected);
  EXPECT_EQ(inbox.received[0].working_directory, cwd);
  EXPECT_EQ(inbox.received[0].activation_token, "");
  fs::remove_all(folder);
}

TEST_F(WindowsInstanceTest, ALaunchBehindABusyFirstInstanceIsHandledAfterIt) {
  ASSERT_TRUE(*hold_instance_lock(location.lock));
  auto receiver = Receiver::listen(location.endpoint);
  ASSERT_TRUE(receiver);
  Inbox inbox;
  inbox.acknowledge = false;
  (*receiver)->serve(inbox.handler());

  auto earlier = launch({"corvane://inbox"});
  ASSERT_TRUE(inbox.wait_for(1));
  // The first instance is still handling the earlier launch when the later one comes.
  auto later = launch({"corvane://chat"});
  ASSERT_TRUE(inbox.wait_for(2));
  inbox.release();
  EXPECT_EQ(earlier->wait(30s), 0u);
  EXPECT_EQ(later->wait(30s), 0u);
  EXPECT_EQ(inbox.received[0].args.at(1), "corvane://inbox");
  EXPECT_EQ(inbox.received[1].args.at(1), "corvane://chat");
}

TEST_F(WindowsInstanceTest, AKilledFirstInstanceLeavesNothingThatBlocksTheNext) {
  auto killed = launch({"--hold-first-instance"});
  ASSERT_TRUE(killed->started());
  // Its pipe is there once it waits for launches; until then there is nothing to wait on.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!WaitNamedPipeW(test::wide(location.endpoint).c_str(), 0) &&
         std::chrono::steady_clock::now() < deadline)
    Sleep(25);
  ASSERT_TRUE(WaitNamedPipeW(test::wide(location.endpoint).c_str(), 0));
  killed->kill();

  auto first = hold_instance_lock(location.lock);
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(*first) << "the killed instance's lock is still taken";
  auto receiver = Receiver::listen(location.endpoint);
  ASSERT_TRUE(receiver) << receiver.error().message;
  Inbox inbox;
  (*receiver)->serve(inbox.handler());
  auto client = launch({"corvane://inbox"});
  EXPECT_EQ(client->wait(30s), 0u);
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox.received[0].args.at(1), "corvane://inbox");
}

// The lock taken says that a client runs: a launch that cannot reach it fails.
TEST_F(WindowsInstanceTest, WithNoReceiverTheClientGivesUpAfterAboutOneSecondAndFails) {
  ASSERT_TRUE(*hold_instance_lock(location.lock));
  const auto start = std::chrono::steady_clock::now();
  auto client = launch({"corvane://inbox"});
  EXPECT_EQ(client->wait(30s), 1u);
  // 40 looks, 25 ms apart: it must have looked for the whole second.
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 900ms);
  EXPECT_LT(took, 10s);
  EXPECT_FALSE(WaitNamedPipeW(test::wide(location.endpoint).c_str(), 0))
      << "a second launch never listens";
}

TEST_F(WindowsInstanceTest, PeersThatStallOrSendGarbageDelayNoLaunch) {
  ASSERT_TRUE(*hold_instance_lock(location.lock));
  auto receiver = Receiver::listen(location.endpoint);
  ASSERT_TRUE(receiver);
  Inbox inbox;
  (*receiver)->serve(inbox.handler());

  std::vector<std::unique_ptr<HostilePeer>> hostile;
  for (const auto& peer : kHostile) {
    hostile.push_back(std::make_unique<HostilePeer>(location.endpoint, peer.bytes));
    ASSERT_TRUE(hostile.back()->connected()) << peer.what;
  }

  // Real second launches, while every hostile peer still holds its connection. Each
  // waits until its hand-over has been handled, so it must have been by the time the
  // launch ends.
  const char* links[] = {"corvane://inbox", "corvane://chat"};
  for (std::size_t i = 0; i < std::size(links); ++i) {
    EXPECT_EQ(launch({links[i]})->wait(30s), 0u) << links[i];
    ASSERT_EQ(inbox.size(), i + 1) << links[i] << " was not handled while its launch waited";
    EXPECT_EQ(inbox.received[i].args.back(), links[i]);
  }

  // The receiver lets go of each of them, at once or when its own time is up.
  for (std::size_t i = 0; i < hostile.size(); ++i)
    EXPECT_TRUE(hostile[i]->dropped_within(10s)) << kHostile[i].what;
  EXPECT_EQ(inbox.size(), std::size(links));
}

// The updater starts its installer the same way: through the shell, with one text of
// parameters that the program splits by the command-line rules.
TEST_F(WindowsInstanceTest, AProgramStartedThroughTheShellGetsItsParametersSplit) {
  ASSERT_TRUE(*hold_instance_lock(location.lock));
  auto receiver = Receiver::listen(location.endpoint);
  ASSERT_TRUE(receiver);
  Inbox inbox;
  (*receiver)->serve(inbox.handler());

  EXPECT_FALSE(shell::start_program(client_program() + ".missing", ""));
  auto started =
      shell::start_program(client_program(), R"(corvane://inbox "two words" "say \"hi\"" a\\b)");
  ASSERT_TRUE(started) << started.error().message;
  ASSERT_TRUE(inbox.wait_for(1));
  const std::vector<std::string> expected = {"corvane://inbox", "two words", "say \"hi\"",
                                             "a\\\\b"};
  EXPECT_EQ(
      std::vector<std::string>(inbox.received[0].args.begin() + 1, inbox.received[0].args.end()),
      expected);
}

} // namespace
} // namespace corvane::shell::instance
