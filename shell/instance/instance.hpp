// The instance lock and the hand-over receiver of one user's session, and the
// second launch's side of the hand-over. Linux: flock on a lock file and a UNIX
// socket (mode 0600, peer uid checked) in $XDG_RUNTIME_DIR.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "shell/instance/handover.hpp"
#include "shell/result.hpp"

namespace corvane::shell::instance {

struct Location {
  std::string lock_path;
  std::string socket_path;
};

// Names derived from the application identifier, in $XDG_RUNTIME_DIR or, without
// one, in /tmp/<app_id>-<uid>/, created with mode 0700. Either is refused unless it
// is a folder of this user that no one else may enter.
Result<Location> session_location(std::string_view app_id);
// The same names in a folder of this process's own, removed when the process ends
// normally: an instance that no other process can meet.
Result<Location> process_location(std::string_view app_id);

// The token the desktop gave this process for raising a window (XDG activation on
// Wayland, a startup id on X11), or empty.
std::string activation_token();
// The working directory, or empty when it cannot be determined.
std::string working_directory();

// Takes the instance lock at `path` for the rest of the process's life. True when
// this process holds it (now, or since an earlier call), false when another does.
Result<bool> hold_instance_lock(const std::string& path);

// One received hand-over in the first instance. acknowledge() tells the second
// launch that it has been handled; dropping it unacknowledged just ends the wait.
class Delivery {
public:
  explicit Delivery(int fd) : fd_(fd) {}
  Delivery(const Delivery&) = delete;
  Delivery& operator=(const Delivery&) = delete;
  ~Delivery();
  void acknowledge();

private:
  int fd_;
};

using OnHandover = std::function<void(Handover, std::shared_ptr<Delivery>)>;

class Receiver {
public:
  // The caller holds the instance lock, so a socket already at `socket_path` was
  // left by a first instance that has died; it is replaced.
  static Result<std::unique_ptr<Receiver>> listen(const std::string& socket_path);
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  // Stops reading and removes the socket.
  ~Receiver();

  // Reads hand-overs on a thread of its own and passes each to `on_handover` there,
  // in the order in which their messages are complete. Every connection is read at
  // the same time, each within time limits of its own, so that a peer that connects
  // and stalls never holds up another. Connections of other users and malformed
  // messages are dropped. Until then, second launches wait in the socket's backlog.
  // Once only.
  void serve(OnHandover on_handover);

private:
  Receiver(std::string path, int listen_fd, int wake_read, int wake_write);
  void read_loop(const OnHandover& on_handover);

  std::string path_;
  int listen_fd_;
  int wake_read_;
  int wake_write_;
  std::thread thread_;
};

// The second launch's connection to the first instance's receiver.
class Sender {
public:
  // One look: nullopt when no receiver answers at `socket_path`, or when the one
  // that does runs as another user.
  static std::optional<Sender> connect(const std::string& socket_path);
  Sender(Sender&& other) noexcept;
  Sender& operator=(Sender&&) = delete;
  ~Sender();

  // Sends the message and waits until the first instance acknowledges it, closes
  // the connection, or `wait` has passed. True only for an acknowledgement.
  bool deliver(const Handover& handover, std::chrono::milliseconds wait);

private:
  explicit Sender(int fd) : fd_(fd) {}
  int fd_;
};

} // namespace corvane::shell::instance
