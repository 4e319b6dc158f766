// The instance lock and the hand-over receiver of one user's session, and the
// second launch's side of the hand-over, behind names that say nothing of the
// platform. POSIX (instance_posix.cpp): flock on a lock file and a UNIX socket
// (mode 0600, peer uid checked) in $XDG_RUNTIME_DIR, or in the user's cache folder
// when it is unset; the socket has an abstract twin, found also after the folder has
// been cleaned away. A Windows implementation (a named mutex and a named pipe) sits
// beside it in a file of its own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "shell/instance/handover.hpp"

namespace corvane::shell::instance {

// Where the instances of one application meet: the name of the lock, and the
// endpoint at which the first instance receives hand-overs.
struct Location {
  std::string lock;
  std::string endpoint;
};

// Names derived from the application identifier, private to this user's session.
// Fails when the session's folder cannot be used.
Result<Location> session_location(std::string_view app_id);
// The same names private to this process: an instance that no other process can
// meet. They go when the process ends normally.
Result<Location> process_location(std::string_view app_id);

// The token the desktop gave this process for raising a window (XDG activation on
// Wayland, a startup id on X11), or empty.
std::string activation_token();
// The working directory, or empty when it cannot be determined.
std::string working_directory();

// Takes the instance lock for the rest of the process's life. True when this process
// holds it (now, or since an earlier call), false when another does.
Result<bool> hold_instance_lock(const std::string& lock);

// What this process is in the user's session, and where it meets the others.
struct Claim {
  // It holds the instance lock and no client of this user answers: it is the first
  // instance and is to listen at the endpoint. Otherwise it hands over there.
  bool first = false;
  std::string endpoint;
};

// Takes the session's instance lock for the rest of the process's life, as
// hold_instance_lock does, and looks for a client that runs without it (POSIX: one
// whose folder was cleaned away). Fails when this process can neither take the lock
// nor reach a running client, so that it cannot tell whether one runs.
Result<Claim> claim_session(std::string_view app_id);

// One received hand-over in the first instance. acknowledge() tells the second
// launch that it has been handled; dropping it unacknowledged just ends the wait.
class Delivery {
public:
  virtual ~Delivery() = default;
  virtual void acknowledge() = 0;
};

using OnHandover = std::function<void(Handover, std::shared_ptr<Delivery>)>;

class Receiver {
public:
  // The caller holds the instance lock, so an endpoint already there was left by a
  // first instance that has died; it is replaced.
  static Result<std::unique_ptr<Receiver>> listen(const std::string& endpoint);
  // Stops reading and removes the endpoint.
  virtual ~Receiver() = default;

  // Reads hand-overs on a thread of its own and passes each to `on_handover` there,
  // in the order in which their messages are complete. Every connection is read at
  // the same time, each within time limits of its own, so that a peer that connects
  // and stalls never holds up another. Connections of other users and malformed
  // messages are dropped. Until then, second launches wait to be accepted. Once only.
  virtual void serve(OnHandover on_handover) = 0;
};

// The second launch's connection to the first instance's receiver.
class Sender {
public:
  // One look: null when no receiver answers at `endpoint`, or when the one that does
  // runs as another user. POSIX: at the socket's abstract twin, then at its path.
  static std::unique_ptr<Sender> connect(const std::string& endpoint);
  virtual ~Sender() = default;

  // Sends the message and waits until the first instance acknowledges it, closes
  // the connection, or `wait` has passed. True only for an acknowledgement.
  virtual bool deliver(const Handover& handover, std::chrono::milliseconds wait) = 0;
};

} // namespace corvane::shell::instance
