/*
 * Starts the demo service as a child process and holds it for the life of a Service object. The
 * constructor learns over a pipe that the child has its port, then confirms with a real
 * connection. The child writes its requests to a log file in a temporary folder, which requests()
 * reads afresh on each call. The destructor ends the child first and then removes the log and its
 * folder.
 */
#include "tests/support/service.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/support/child_process.hpp"

namespace corvane::test {

bool wait_for_port(int port, int timeout_ms) {
  // A steady clock keeps the limit right when the system time is changed. A timeout of zero or
  // less returns false without a single try.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each try takes a new socket, because the state of a socket after a failed connect is
    // unspecified.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

Service::Service() {
  char dir[] = "/tmp/corvane-service-XXXXXX";
  if (!mkdtemp(dir)) return;
  log_path_ = std::string(dir) + "/requests.txt";
  std::ofstream(log_path_).flush();
  const std::string exe = std::string(CORVANE_BUILD_DIR) + "/demo_service";
  const std::string port = std::to_string(CORVANE_DEMO_PORT);
  const std::string cert = std::string(CORVANE_TLS_DIR) + "/srv.pem";
  const std::string key = std::string(CORVANE_TLS_DIR) + "/srv.key";
  // The service says "listening" once it has the port; another process that holds
  // the port must not be mistaken for it.
  int out[2];
  if (pipe(out) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM); // never outlive the test, even when it is killed
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    execl(exe.c_str(), exe.c_str(), "--port", port.c_str(), "--cert", cert.c_str(), "--key",
          key.c_str(), "--log", log_path_.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, which would otherwise run or be flushed twice.
    _exit(127);
  }
  // The parent must give up its write end, or the read below would never see end of file when the
  // child dies without a word.
  close(out[1]);
  std::string said;
  char buf[128];
  // One read may bring only part of the line, so pieces are gathered until a newline, end of file
  // or an error.
  for (ssize_t n; said.find('\n') == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0;)
    said.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  ready_ = pid_ > 0 && said.rfind("listening", 0) == 0 && wait_for_port(CORVANE_DEMO_PORT, 10000);
}

Service::~Service() {
  signal_child(pid_, SIGTERM);
  wait_child(pid_, nullptr, 0);
  if (!log_path_.empty()) {
    std::remove(log_path_.c_str());
    // rmdir takes only an empty folder, so the log goes first. Cutting at the last slash turns
    // "/tmp/corvane-service-abc123/requests.txt" into "/tmp/corvane-service-abc123".
    rmdir(log_path_.substr(0, log_path_.rfind('/')).c_str());
  }
}

std::vector<std::string> Service::requests() const {
  std::vector<std::string> out;
  std::ifstream in(log_path_);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

std::string Service::origin() {
  return "https://localhost:" + std::to_string(CORVANE_DEMO_PORT);
}

std::string Service::other_origin() {
  return "https://127.0.0.1:" + std::to_string(CORVANE_DEMO_PORT);
}

} // namespace corvane::test
