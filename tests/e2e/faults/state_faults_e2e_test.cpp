// The window-state save at quit when the disk refuses it: the configuration folder on
// a file system mounted read-only, and on one that is full. The test mounts a small
// tmpfs in a mount namespace of its own (it runs as root), so nothing of it is seen
// outside. The real client quits from its tray menu with status 0, and the previous
// file is left exactly as it was.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "corvane/config.hpp"
#include "state/window_state.hpp"
#include "tests/integration/instance/process.hpp"
#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"
#include "tests/support/sni_watcher.hpp"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// A record the client reads, in a form its own writer never produces, so that any
// write at all shows in the bytes.
constexpr const char* kPrevious =
    "{ \"main\" : {\"width\": 1000, \"height\": 700, \"x\": 10, \"y\": 20, \"prev_x\": 10,\n"
    "  \"prev_y\": 20, \"maximized\": false, \"visible\": true, \"decorated\": true,\n"
    "  \"fullscreen\": false} }\n";

enum class Disk { writable, read_only, full };

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes until the file system has no room left.
void fill(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  const std::string block(4096, 'f');
  while (out.write(block.data(), block.size()).flush()) {
  }
  out.close();
  // Whatever a partial block left over.
  std::ofstream rest(path.string() + ".rest", std::ios::binary);
  while (rest.put('r').flush()) {
  }
}

class StateFaults : public testing::TestWithParam<Disk> {
protected:
  static void SetUpTestSuite() {
    if (geteuid() != 0) return;
    // A private copy of the mount table, whose changes reach no other process.
    private_mounts_ = unshare(CLONE_NEWNS) == 0 &&
                      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    service_ = new Service();
    watcher_ = new SniWatcher();
  }
  static void TearDownTestSuite() {
    delete watcher_;
    delete service_;
  }

  void SetUp() override {
    if (!private_mounts_) GTEST_SKIP() << "needs root for a mount namespace and a tmpfs";
    ASSERT_TRUE(service_->ready() && watcher_->ready());
    char name[] = "/tmp/corvane-state-faults-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    config_ = name;
    ASSERT_EQ(mount("tmpfs", name, "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700"), 0)
        << std::strerror(errno);
    mounted_ = true;
    file_ = config_ / std::string(config::kBuild.app_id) / std::string(state::kStateFileName);
    fs::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary) << kPrevious;
    switch (GetParam()) {
    case Disk::writable:
      break;
    case Disk::read_only:
      ASSERT_EQ(
          mount(nullptr, name, nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr), 0)
          << std::strerror(errno);
      break;
    case Disk::full:
      fill(config_ / "filler");
      break;
    }
  }
  void TearDown() override {
    if (client_ > 0) {
      signal_child(client_, SIGKILL);
      wait_child(client_, nullptr, 0);
    }
    if (mounted_) umount2(config_.c_str(), MNT_DETACH);
    if (!config_.empty()) fs::remove_all(config_);
  }

  // Starts the client on this folder, waits for its tray item, quits from the tray.
  std::optional<int> run_and_quit() {
    client_ = spawn({{client_binary()}, {{"XDG_CONFIG_HOME", config_.string()}}, {}});
    if (client_ <= 0) return std::nullopt;
    const std::string item =
        watcher_->wait_for_item("org.kde.StatusNotifierItem-" + std::to_string(client_) + "-");
    if (item.empty() || !choose_quit(item)) return std::nullopt;
    int status = 0;
    if (!pump_until([&] { return wait_child(client_, &status, WNOHANG) == client_; }, 20000))
      return std::nullopt;
    client_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  static inline bool private_mounts_ = false;
  static inline Service* service_ = nullptr;
  static inline SniWatcher* watcher_ = nullptr;
  fs::path config_, file_;
  bool mounted_ = false;
  pid_t client_ = -1;
};

TEST_P(StateFaults, TheClientQuitsWithZeroAndARefusedSaveLeavesThePreviousFile) {
  EXPECT_EQ(run_and_quit(), 0);
  const std::vector<fs::path> left(fs::directory_iterator(file_.parent_path()), {});
  EXPECT_EQ(left, std::vector<fs::path>{file_}) << "a temporary file was left behind";
  if (GetParam() == Disk::writable)
    EXPECT_NE(read_all(file_), kPrevious) << "the client saved nothing: the other cases prove "
                                             "nothing";
  else
    EXPECT_EQ(read_all(file_), kPrevious);
}

INSTANTIATE_TEST_SUITE_P(Disks, StateFaults,
                         testing::Values(Disk::writable, Disk::read_only, Disk::full),
                         [](const auto& info) {
                           switch (info.param) {
                           case Disk::writable:
                             return std::string("Writable");
                           case Disk::read_only:
                             return std::string("ReadOnly");
                           case Disk::full:
                             return std::string("Full");
                           }
                           return std::string();
                         });

} // namespace
} // namespace corvane::test
