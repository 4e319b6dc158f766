// Runs the substitute service as a child process for the length of a test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace corvane::test {

class Service {
public:
  // Starts the service on the demo port and waits until it accepts connections.
  Service();
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  bool ready() const { return ready_; }
  // "GET /inbox" lines, in the order the requests arrived; requests made to the
  // service's other name (https://127.0.0.1:<port>, another origin) read
  // "@127.0.0.1:<port> GET /inbox".
  std::vector<std::string> requests() const;
  static std::string origin();
  // The same service under another name: another origin for the client.
  static std::string other_origin();

private:
  pid_t pid_ = -1;
  std::string log_path_;
  bool ready_ = false;
};

// Waits, pumping nothing, until `port` on 127.0.0.1 accepts a connection.
bool wait_for_port(int port, int timeout_ms);

} // namespace corvane::test
