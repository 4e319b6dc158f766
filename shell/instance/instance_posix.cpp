#include "shell/instance/instance.hpp"
#include "shell/instance/unique_fd.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <span>
#include <thread>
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
// Connections read at the same time. One more drops the oldest peer that has sent
// nothing for longer than a launch takes to begin (a launch sends as soon as it has
// connected), so a flood of silent peers cannot crowd out launches; when there is no
// such peer, nothing is dropped and the next launches wait in the socket's backlog.
constexpr std::size_t kMaxConnections = 32;
constexpr std::chrono::milliseconds kSilentFor{250};
// When accepting fails for want of descriptors or memory, or every connection is
// busy, the listening socket rests this long rather than waking the loop at once.
constexpr std::chrono::milliseconds kAcceptPause{100};

Error system_error(const std::string& what) {
  return fail(what + ": " + std::strerror(errno));
}

// Where this user's instances meet: $XDG_RUNTIME_DIR, or without it the user's cache
// folder, as GLib's g_get_user_runtime_dir() falls back. Never a folder that anyone may
// create, such as a name in /tmp: another user could make it first and keep the
// client from starting.
struct SessionFolder {
  std::string path;
  bool runtime; // the freedesktop runtime folder, rather than the cache fallback
};

// The freedesktop base-directory rules: a relative value is to be ignored.
const char* absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? value : nullptr;
}

Result<SessionFolder> session_folder_name() {
  if (const char* runtime = absolute_variable("XDG_RUNTIME_DIR"))
    return SessionFolder{runtime, true};
  if (const char* cache = absolute_variable("XDG_CACHE_HOME")) return SessionFolder{cache, false};
  std::string home;
  if (const char* variable = absolute_variable("HOME")) {
    home = variable;
  } else if (const passwd* entry = getpwuid(geteuid());
             entry && entry->pw_dir && entry->pw_dir[0] == '/') {
    home = entry->pw_dir;
  } else {
    return fail("neither XDG_RUNTIME_DIR nor a home folder is known");
  }
  return SessionFolder{home + "/.cache", false};
}

// Like mkdir -p, each new folder with `mode`; folders already there are left as they are.
void make_folders(const std::string& path, mode_t mode) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    (void)mkdir(path.substr(0, slash).c_str(), mode);
    if (slash == std::string::npos) return;
  }
}

// Only a folder of this user that no one else may write to keeps the lock and the
// socket ours: in a folder others can write to, they could take the names first. The
// runtime folder must also be closed to others, as the base-directory rules require of
// it; the cache folder is often readable by all, which gives nothing away (the lock
// and the socket are the user's alone), and is made, mode 0700, when it is missing.
Result<void> prepare_folder(const SessionFolder& folder) {
  if (!folder.runtime) make_folders(folder.path, 0700);
  struct stat info {};
  // Followed if it is a link: the user's own folders may be links elsewhere.
  if (stat(folder.path.c_str(), &info) != 0) return system_error("cannot examine " + folder.path);
  const mode_t refused = folder.runtime ? 077 : 022;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & refused) != 0)
    return fail(folder.path + " is not a private folder of this user");
  return success();
}

// A socket's name: its path in the file system, or its abstract twin, the same bytes
// in the abstract namespace (Linux's unix(7)), where no file stands for it. The twin
// cannot be removed with the folder: a client whose folder was cleaned away while it
// ran is still found there. Anyone may bind an abstract name, so the peer's
// credentials are checked at both ends, and a twin another user took first is
// passed over.
struct SocketAddress {
  sockaddr_un address{};
  socklen_t size = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

enum class Name { path, abstract_twin };

std::optional<SocketAddress> socket_address(const std::string& path, Name name = Name::path) {
  SocketAddress socket;
  // The path with its terminating NUL, or a leading NUL and the path: the same room.
  if (path.size() >= sizeof socket.address.sun_path) return std::nullopt;
  socket.address.sun_family = AF_UNIX;
  const std::size_t offset = name == Name::abstract_twin ? 1 : 0;
  std::memcpy(socket.address.sun_path + offset, path.c_str(), path.size() + 1 - offset);
  // An abstract name is as long as the size says, with no terminating NUL.
  socket.size = static_cast<socklen_t>(name == Name::abstract_twin
                                           ? offsetof(sockaddr_un, sun_path) + 1 + path.size()
                                           : sizeof socket.address);
  return socket;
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

class PosixDelivery : public Delivery {
public:
  explicit PosixDelivery(UniqueFd fd) : fd_(std::move(fd)) {}
  void acknowledge() override {
    if (!fd_) return;
    const char done = 1;
    (void)send(fd_.get(), &done, 1, MSG_NOSIGNAL);
    fd_.reset();
  }

private:
  UniqueFd fd_;
};

// One accepted connection whose message has not yet come in whole.
class Connection {
public:
  explicit Connection(UniqueFd fd) : fd_(std::move(fd)), accepted_(Clock::now()) {}

  int fd() const { return fd_.get(); }
  bool silent(Clock::time_point now) const {
    return received_ == 0 && now - accepted_ >= kSilentFor;
  }
  // Closed, or handed on with its message.
  bool finished() const { return !fd_; }
  Clock::time_point deadline() const {
    return accepted_ +
           (reader_.state() == MessageReader::State::header ? kHeaderLimit : kMessageLimit);
  }

  // Takes what has arrived. A complete message goes to `on_handover` with the
  // connection, on which the acknowledgement is to be sent; anything else that ends
  // the message (a refused one, the peer gone) closes the connection.
  void read(std::span<char> buffer, const OnHandover& on_handover) {
    const ssize_t n = recv(fd_.get(), buffer.data(), std::min(buffer.size(), reader_.wanted()), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      fd_.reset();
      return;
    }
    received_ += static_cast<std::size_t>(n);
    reader_.take({buffer.data(), static_cast<std::size_t>(n)});
    if (reader_.state() == MessageReader::State::complete)
      on_handover(std::move(reader_.message()), std::make_shared<PosixDelivery>(std::move(fd_)));
    else if (reader_.state() == MessageReader::State::refused)
      fd_.reset();
  }

private:
  UniqueFd fd_;
  Clock::time_point accepted_;
  std::size_t received_ = 0;
  MessageReader reader_;
};

// Takes every connection waiting at `listen_fd`; when accepting fails for a reason
// other than an empty backlog, or there is no room, the time from which to try again.
Clock::time_point accept_all(int listen_fd, std::vector<Connection>& connections) {
  for (std::size_t round = 0; round < kMaxConnections; ++round) {
    if (connections.size() == kMaxConnections) {
      const auto now = Clock::now();
      const auto silent = std::find_if(connections.begin(), connections.end(),
                                       [now](const Connection& c) { return c.silent(now); });
      if (silent == connections.end()) return now + kAcceptPause;
      connections.erase(silent);
    }
    UniqueFd fd(accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!fd && (errno == EINTR || errno == ECONNABORTED)) continue;
    if (!fd && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (!fd) return Clock::now() + kAcceptPause;
    if (!peer_is_this_user(fd.get())) continue;
    connections.emplace_back(std::move(fd));
  }
  return Clock::time_point::min();
}

class PosixReceiver : public Receiver {
public:
  PosixReceiver(std::string path, std::vector<UniqueFd> listening, UniqueFd wake_read,
                UniqueFd wake_write)
      : path_(std::move(path)), listening_(std::move(listening)), wake_read_(std::move(wake_read)),
        wake_write_(std::move(wake_write)) {}

  ~PosixReceiver() override {
    if (thread_.joinable()) {
      const char stop = 1;
      [[maybe_unused]] const ssize_t written = write(wake_write_.get(), &stop, 1);
      thread_.join();
    }
    unlink(path_.c_str());
  }

  void serve(OnHandover on_handover) override {
    if (thread_.joinable()) return;
    thread_ = std::thread([this, on_handover = std::move(on_handover)] { read_loop(on_handover); });
  }

private:
  void read_loop(const OnHandover& on_handover);

  std::string path_;
  std::vector<UniqueFd> listening_; // the socket's path, and its abstract twin when we have it
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  std::thread thread_;
};

class PosixSender : public Sender {
public:
  explicit PosixSender(UniqueFd fd) : fd_(std::move(fd)) {}
  bool deliver(const Handover& handover, std::chrono::milliseconds wait) override;

private:
  UniqueFd fd_;
};
} // namespace

namespace {
Result<Location> location_in(const std::string& folder, std::string_view app_id) {
  const std::string base = folder + "/" + std::string(app_id);
  Location location{base + ".lock", base + ".socket"};
  if (!socket_address(location.endpoint))
    return fail("the path of the instance socket is too long: " + location.endpoint);
  return location;
}
} // namespace

Result<Location> session_location(std::string_view app_id) {
  auto folder = session_folder_name();
  if (!folder) return folder.error();
  if (auto usable = prepare_folder(*folder); !usable) return usable.error();
  return location_in(folder->path, app_id);
}

Result<Claim> claim_session(std::string_view app_id) {
  auto folder = session_folder_name();
  if (!folder) return folder.error();
  auto location = location_in(folder->path, app_id);
  if (!location) return location.error();
  const auto usable = prepare_folder(*folder);
  const auto held = usable ? hold_instance_lock(location->lock) : Result<bool>(usable.error());
  if (held && !held.value()) return Claim{false, location->endpoint};
  // The lock is ours, or cannot be had. A client whose folder was removed while it ran,
  // and perhaps made again empty, has lost its lock file and its socket with it, but
  // still answers at the socket's abstract twin: taking a new lock beside it would
  // start a second client.
  if (Sender::connect(location->endpoint)) return Claim{false, location->endpoint};
  if (!held) return held.error();
  return Claim{true, location->endpoint};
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
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return system_error("cannot open the instance lock " + path);
  int locked;
  do {
    locked = flock(fd.get(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  const int reason = errno;
  if (locked == 0) {
    held.insert(path);
    (void)fd.release(); // held open, and so locked, until the process ends
    return true;
  }
  fd.reset();
  if (reason == EWOULDBLOCK) return false;
  errno = reason;
  return system_error("cannot take the instance lock " + path);
}

namespace {
// A listening socket at `address`, or nothing (errno says why).
UniqueFd listening_socket(const SocketAddress& address) {
  // Non-blocking, so that a connection given up between poll() and accept() cannot
  // hold the receiver.
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd || bind(fd.get(), address.get(), address.size) != 0) return {};
  return fd;
}
} // namespace

Result<std::unique_ptr<Receiver>> Receiver::listen(const std::string& socket_path) {
  const auto address = socket_address(socket_path);
  const auto twin = socket_address(socket_path, Name::abstract_twin);
  if (!address || !twin) return fail("the path of the instance socket is too long: " + socket_path);
  if (unlink(socket_path.c_str()) != 0 && errno != ENOENT)
    return system_error("cannot remove the stale socket " + socket_path);

  std::vector<UniqueFd> listening;
  listening.push_back(listening_socket(*address));
  // The folder is private already; the mode keeps the socket so if it is not.
  if (!listening.back() || chmod(socket_path.c_str(), 0600) != 0 ||
      ::listen(listening.back().get(), SOMAXCONN) != 0) {
    auto error = system_error("cannot listen at " + socket_path);
    unlink(socket_path.c_str());
    return error;
  }
  // Without its twin (another user bound the name first) the client still runs; only
  // a cleaning of its folder would then lose it.
  if (UniqueFd fd = listening_socket(*twin); fd && ::listen(fd.get(), SOMAXCONN) == 0)
    listening.push_back(std::move(fd));
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) != 0) {
    auto error = system_error("cannot create the receiver's wake-up pipe");
    unlink(socket_path.c_str());
    return error;
  }
  return std::unique_ptr<Receiver>(
      new PosixReceiver(socket_path, std::move(listening), UniqueFd(wake[0]), UniqueFd(wake[1])));
}

void PosixReceiver::read_loop(const OnHandover& on_handover) {
  std::vector<Connection> connections;
  auto accept_from = Clock::time_point::min();
  std::vector<char> buffer(64 * 1024);
  std::vector<pollfd> fds;
  for (;;) {
    const bool accepting = Clock::now() >= accept_from;
    auto next = accepting ? kNever : accept_from;
    fds = {{wake_read_.get(), POLLIN, 0}};
    // A negative descriptor is left out by poll().
    for (const auto& fd : listening_)
      fds.push_back({accepting ? fd.get() : -1, POLLIN, 0});
    const std::size_t first_connection = fds.size();
    for (const auto& connection : connections) {
      fds.push_back({connection.fd(), POLLIN, 0});
      next = std::min(next, connection.deadline());
    }
    if (poll(fds.data(), fds.size(), remaining_ms(next)) < 0) continue;
    if (fds[0].revents != 0) return;

    for (std::size_t i = 0; i < connections.size(); ++i)
      if (fds[first_connection + i].revents != 0) connections[i].read(buffer, on_handover);
    const auto now = Clock::now();
    std::erase_if(connections, [now](const Connection& connection) {
      return connection.finished() || now >= connection.deadline();
    });
    for (std::size_t i = 0; i < listening_.size(); ++i)
      if (fds[1 + i].revents != 0)
        accept_from = std::max(accept_from, accept_all(listening_[i].get(), connections));
  }
}

std::unique_ptr<Sender> Sender::connect(const std::string& socket_path) {
  // The twin first: it answers also when the folder has been cleaned away.
  for (const Name name : {Name::abstract_twin, Name::path}) {
    const auto address = socket_address(socket_path, name);
    if (!address) return nullptr;
    // Non-blocking, so that a full backlog counts as not found instead of a hang.
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) return nullptr;
    if (::connect(fd.get(), address->get(), address->size) == 0 && peer_is_this_user(fd.get()))
      return std::make_unique<PosixSender>(std::move(fd));
  }
  return nullptr;
}

bool PosixSender::deliver(const Handover& handover, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  const std::string message = encode(handover);
  std::string_view rest = message;
  while (!rest.empty()) {
    if (!wait_for(fd_.get(), POLLOUT, deadline)) return false;
    const ssize_t n = send(fd_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  char done = 0;
  for (;;) {
    if (!wait_for(fd_.get(), POLLIN, deadline)) return false;
    const ssize_t n = recv(fd_.get(), &done, 1, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n == 1;
  }
}

} // namespace corvane::shell::instance
