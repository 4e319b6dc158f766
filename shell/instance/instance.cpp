#include "shell/instance/instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>

namespace corvane::shell::instance {
namespace {

using Clock = std::chrono::steady_clock;

// How long the receiver waits for one second launch to finish sending; a peer that
// stalls must not hold up the launches queued behind it for longer.
constexpr std::chrono::seconds kReadLimit{10};

Error system_error(const std::string& what) {
  return fail(what + ": " + std::strerror(errno));
}

Result<std::string> session_folder(std::string_view app_id) {
  // The freedesktop base-directory rules: a relative value is to be ignored.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime);

  std::string folder = "/tmp/" + std::string(app_id) + "-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return system_error("cannot create " + folder);
  // Anyone may create names in /tmp first: only a real folder of ours that no one
  // else can enter keeps the lock and the socket ours.
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) return system_error("cannot examine " + folder);
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
    return fail(folder + " is not a private folder of this user");
  return folder;
}

std::optional<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  return peer.uid == geteuid();
}

constexpr Clock::time_point kNever = Clock::time_point::max();

// For poll(): -1 waits without end.
int remaining_ms(Clock::time_point deadline) {
  if (deadline == kNever) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

// Waits for `events` on `fd` until the deadline; false when `wake` (if any) became
// readable first or the time is up.
bool wait_for(int fd, short events, Clock::time_point deadline, int wake = -1) {
  for (;;) {
    pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    const int ready = poll(fds, wake >= 0 ? 2 : 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (wake >= 0 && fds[1].revents != 0)) return false;
    return fds[0].revents != 0;
  }
}

bool read_exact(int fd, char* out, std::size_t size, Clock::time_point deadline, int wake) {
  while (size > 0) {
    if (!wait_for(fd, POLLIN, deadline, wake)) return false;
    const ssize_t n = recv(fd, out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<Handover> read_message(int fd, int wake) {
  const auto deadline = Clock::now() + kReadLimit;
  std::string header(kHeaderSize, '\0');
  if (!read_exact(fd, header.data(), header.size(), deadline, wake)) return std::nullopt;
  const auto size = payload_size(header);
  if (!size) return std::nullopt;
  std::string payload(*size, '\0');
  if (!read_exact(fd, payload.data(), payload.size(), deadline, wake)) return std::nullopt;
  return decode(payload);
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

} // namespace

namespace {
Result<Location> location_in(const std::string& folder, std::string_view app_id) {
  const std::string base = folder + "/" + std::string(app_id);
  Location location{base + ".lock", base + ".socket"};
  if (!socket_address(location.socket_path))
    return fail("the path of the instance socket is too long: " + location.socket_path);
  return location;
}
} // namespace

Result<Location> session_location(std::string_view app_id) {
  auto folder = session_folder(app_id);
  if (!folder) return folder.error();
  return location_in(*folder, app_id);
}

Result<Location> process_location(std::string_view app_id) {
  // Created once; at a normal end of the process its files and the folder go.
  struct Folder {
    std::string path;
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder = [] {
    char name[] = "/tmp/corvane-instance-XXXXXX";
    return Folder{mkdtemp(name) ? name : ""};
  }();
  if (folder.path.empty()) return fail("cannot create a folder for the instance lock");
  return location_in(folder.path, app_id);
}

std::string activation_token() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"})
    if (const char* token = std::getenv(name); token && *token) return token;
  return {};
}

std::string working_directory() {
  std::error_code error;
  auto path = std::filesystem::current_path(error);
  return error ? std::string() : path.string();
}

Result<bool> hold_instance_lock(const std::string& path) {
  // flock belongs to the open file, not the process: a second open by this process
  // would find its own lock taken. Each path is therefore opened once, and the file
  // stays open until the process ends.
  static std::mutex mutex;
  static std::set<std::string> held;
  std::lock_guard guard(mutex);
  if (held.count(path)) return true;

  // Close-on-exec: a browser we start must not inherit the lock and keep it after
  // we have gone.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return system_error("cannot open the instance lock " + path);
  int locked;
  do {
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  const int reason = errno;
  if (locked == 0) {
    held.insert(path);
    return true;
  }
  close(fd);
  if (reason == EWOULDBLOCK) return false;
  errno = reason;
  return system_error("cannot take the instance lock " + path);
}

Delivery::~Delivery() {
  close_fd(fd_);
}

void Delivery::acknowledge() {
  if (fd_ < 0) return;
  const char done = 1;
  (void)send(fd_, &done, 1, MSG_NOSIGNAL);
  close_fd(fd_);
}

Result<std::unique_ptr<Receiver>> Receiver::listen(const std::string& socket_path) {
  const auto address = socket_address(socket_path);
  if (!address) return fail("the path of the instance socket is too long: " + socket_path);
  if (unlink(socket_path.c_str()) != 0 && errno != ENOENT)
    return system_error("cannot remove the stale socket " + socket_path);

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return system_error("cannot create the instance socket");
  // The folder is private already; the mode keeps the socket so if it is not.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      chmod(socket_path.c_str(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    auto error = system_error("cannot listen at " + socket_path);
    close(fd);
    unlink(socket_path.c_str());
    return error;
  }
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) {
    auto error = system_error("cannot create the receiver's wake-up pipe");
    close(fd);
    unlink(socket_path.c_str());
    return error;
  }
  return std::unique_ptr<Receiver>(new Receiver(socket_path, fd, wake[0], wake[1]));
}

Receiver::Receiver(std::string path, int listen_fd, int wake_read, int wake_write)
    : path_(std::move(path)), listen_fd_(listen_fd), wake_read_(wake_read),
      wake_write_(wake_write) {}

Receiver::~Receiver() {
  if (thread_.joinable()) {
    const char stop = 1;
    [[maybe_unused]] const ssize_t written = write(wake_write_, &stop, 1);
    thread_.join();
  }
  close_fd(listen_fd_);
  close_fd(wake_read_);
  close_fd(wake_write_);
  unlink(path_.c_str());
}

void Receiver::serve(OnHandover on_handover) {
  if (thread_.joinable()) return;
  thread_ = std::thread([this, on_handover = std::move(on_handover)] { read_loop(on_handover); });
}

void Receiver::read_loop(const OnHandover& on_handover) {
  for (;;) {
    if (!wait_for(listen_fd_, POLLIN, kNever, wake_read_)) return;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto delivery = std::make_shared<Delivery>(fd);
    if (!peer_is_this_user(fd)) continue;
    auto message = read_message(fd, wake_read_);
    if (message) on_handover(std::move(*message), std::move(delivery));
  }
}

std::optional<Sender> Sender::connect(const std::string& socket_path) {
  const auto address = socket_address(socket_path);
  if (!address) return std::nullopt;
  // Non-blocking, so that a full backlog counts as not found instead of a hang.
  Sender sender(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (sender.fd_ < 0) return std::nullopt;
  if (::connect(sender.fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
    return std::nullopt;
  if (!peer_is_this_user(sender.fd_)) return std::nullopt;
  return sender;
}

Sender::Sender(Sender&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

Sender::~Sender() {
  close_fd(fd_);
}

bool Sender::deliver(const Handover& handover, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  const std::string message = encode(handover);
  std::string_view rest = message;
  while (!rest.empty()) {
    if (!wait_for(fd_, POLLOUT, deadline)) return false;
    const ssize_t n = send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  char done = 0;
  for (;;) {
    if (!wait_for(fd_, POLLIN, deadline)) return false;
    const ssize_t n = recv(fd_, &done, 1, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n == 1;
  }
}

} // namespace corvane::shell::instance
