// Hostile peers of the hand-over receiver: processes of the same user that connect
// to its socket and stall, or send what no second launch sends.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace corvane::test {

// A peer that connects and sends `bytes`, then keeps the connection open for as
// long as the object lives.
class HostilePeer {
public:
  HostilePeer(const std::string& socket_path, const std::string& bytes)
      : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    connected_ =
        connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  ~HostilePeer() { close(fd_); }
  HostilePeer(const HostilePeer&) = delete;
  HostilePeer& operator=(const HostilePeer&) = delete;

  bool connected() const { return connected_; }
  // True when the receiver closes the connection within `limit` without having
  // acknowledged anything.
  bool dropped_within(std::chrono::milliseconds limit) const {
    pollfd polled{fd_, POLLIN, 0};
    if (poll(&polled, 1, static_cast<int>(limit.count())) != 1) return false;
    char byte = 0;
    // Closed with bytes of ours still unread, the connection reads as reset.
    const ssize_t n = recv(fd_, &byte, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }

private:
  int fd_;
  bool connected_ = false;
};

struct HostileBytes {
  const char* what;
  std::string bytes;
};

// What the hostile peers send; several stay silent, as one is not enough to make a
// second launch give up when they are served one at a time.
inline const std::vector<HostileBytes>& hostile_bytes() {
  static const std::vector<HostileBytes> cases = {
      {"silent", ""},
      {"silent too", ""},
      {"silent as well", ""},
      {"a partial header", "CVH"},
      {"a header without its payload", std::string("CVH1\0\0\0\x32", 8)},
      {"the largest length, a few bytes of it", std::string("CVH1\x01\0\0\0abc", 11)},
      {"a huge length", std::string("CVH1\xff\xff\xff\xff", 8)},
      {"garbage", "GET / HTTP/1.1\r\nHost: x\r\n\r\n"},
  };
  return cases;
}

} // namespace corvane::test
