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
#include <span>
#include <utility>
#include <vector>

namespace corvane::shell::instance {
namespace {

using Clock = std::chrono::steady_clock;

// How long a connection may take for its header, and for its whole message. Each
// connection has limits of its own and none waits for another, so a peer that
// stalls holds up only itself. A second launch sends its message as soon as it
// has connected, and even the largest takes milliseconds.
constexpr std::chrono::seconds kHeaderLimit{1};
constexpr std::chrono::seconds kMessageLimit{3};
// Connections read at the same time. One more drops the oldest: a flood of silent
// peers cannot crowd out a launch that has just connected, which sends at once.
constexpr std::size_t kMaxConnections = 32;
// When accepting fails for want of descriptors or memory, the listening socket
// rests this long rather than waking the loop again at once.
constexpr std::chrono::milliseconds kAcceptPause{100};

Error system_error(const std::string& what) {
  return fail(what + ": " + std::strerror(errno));
}

// Only a folder of this user that no one else may enter keeps the lock and the
// socket ours: in a folder others can write to, they could take the names first.
Result<std::string> private_folder(const std::string& folder, const struct stat& info) {
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
    return fail(folder + " is not a private folder of this user");
  return folder;
}

Result<std::string> session_folder(std::string_view app_id) {
  struct stat info {};
  // The freedesktop base-directory rules: a relative value is to be ignored, and the
  // folder is the user's own, mode 0700.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    if (stat(runtime, &info) != 0) return system_error(std::string("cannot examine ") + runtime);
    return private_folder(runtime, info);
  }

  std::string folder = "/tmp/" + std::string(app_id) + "-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return system_error("cannot create " + folder);
  // Anyone may create names in /tmp first, a link to a folder of ours among them.
  if (lstat(folder.c_str(), &info) != 0) return system_error("cannot examine " + folder);
  return private_folder(folder, info);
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

// Waits for `events` on `fd`; false when the deadline has passed first.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd polled{fd, events, 0};
    const int ready = poll(&polled, 1, remaining_ms(deadline));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && polled.revents != 0;
  }
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// One accepted connection whose message has not yet come in whole.
class Connection {
public:
  explicit Connection(int fd) : fd_(fd), accepted_(Clock::now()) {}
  Connection(Connection&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), accepted_(other.accepted_),
        reader_(std::move(other.reader_)) {}
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      close_fd(fd_);
      fd_ = std::exchange(other.fd_, -1);
      accepted_ = other.accepted_;
      reader_ = std::move(other.reader_);
    }
    return *this;
  }
  ~Connection() { close_fd(fd_); }

  int fd() const { return fd_; }
  // Closed, or handed on with its message.
  bool finished() const { return fd_ < 0; }
  Clock::time_point deadline() const {
    return accepted_ +
           (reader_.state() == MessageReader::State::header ? kHeaderLimit : kMessageLimit);
  }

  // Takes what has arrived. A complete message goes to `on_handover` with the
  // connection, on which the acknowledgement is to be sent; anything else that ends
  // the message (a refused one, the peer gone) closes the connection.
  void read(std::span<char> buffer, const OnHandover& on_handover) {
    const ssize_t n = recv(fd_, buffer.data(), std::min(buffer.size(), reader_.wanted()), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      close_fd(fd_);
      return;
    }
    reader_.take({buffer.data(), static_cast<std::size_t>(n)});
    if (reader_.state() == MessageReader::State::complete)
      on_handover(std::move(reader_.message()), std::make_shared<Delivery>(std::exchange(fd_, -1)));
    else if (reader_.state() == MessageReader::State::refused)
      close_fd(fd_);
  }

private:
  int fd_;
  Clock::time_point accepted_;
  MessageReader reader_;
};

// Takes every connection waiting at `listen_fd`; when accepting fails for a reason
// other than an empty backlog, the time from which to try again.
Clock::time_point accept_all(int listen_fd, std::vector<Connection>& connections) {
  for (std::size_t round = 0; round < kMaxConnections; ++round) {
    const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0 && (errno == EINTR || errno == ECONNABORTED)) continue;
    if (fd < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (fd < 0) return Clock::now() + kAcceptPause;
    Connection connection(fd);
    if (!peer_is_this_user(fd)) continue;
    if (connections.size() == kMaxConnections) connections.erase(connections.begin());
    connections.push_back(std::move(connection));
  }
  return Clock::time_point::min();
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

  // Non-blocking, so that a connection given up between poll() and accept() cannot
  // hold the receiver.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
  std::vector<Connection> connections;
  auto accept_from = Clock::time_point::min();
  std::vector<char> buffer(64 * 1024);
  std::vector<pollfd> fds;
  for (;;) {
    const bool accepting = Clock::now() >= accept_from;
    auto next = accepting ? kNever : accept_from;
    // A negative descriptor is left out by poll().
    fds = {{wake_read_, POLLIN, 0}, {accepting ? listen_fd_ : -1, POLLIN, 0}};
    for (const auto& connection : connections) {
      fds.push_back({connection.fd(), POLLIN, 0});
      next = std::min(next, connection.deadline());
    }
    if (poll(fds.data(), fds.size(), remaining_ms(next)) < 0) continue;
    if (fds[0].revents != 0) return;

    for (std::size_t i = 0; i < connections.size(); ++i)
      if (fds[i + 2].revents != 0) connections[i].read(buffer, on_handover);
    const auto now = Clock::now();
    std::erase_if(connections, [now](const Connection& connection) {
      return connection.finished() || now >= connection.deadline();
    });
    if (fds[1].revents != 0) accept_from = accept_all(listen_fd_, connections);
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
