// A local HTTPS release server for the updater's tests: loopback only, a port of its
// own, the build's test certificate. Each test sets the answers; every request is kept.
#pragma once

#include <httplib.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::test {

struct SeenRequest {
  std::string path;
  std::string accept;
  std::string user_agent;
  std::vector<std::string> header_names; // all but those httplib adds of its own
};

class ReleaseServer {
public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // The build's test certificate, or another pair of PEM files.
  ReleaseServer();
  ReleaseServer(const std::string& cert_pem, const std::string& key_pem);
  ~ReleaseServer();
  ReleaseServer(const ReleaseServer&) = delete;
  ReleaseServer& operator=(const ReleaseServer&) = delete;

  bool ready() const { return port_ > 0; }
  int port() const { return port_; }
  // "https://localhost:<port>" followed by `path`.
  std::string url(const std::string& path) const;
  // Answers GET `path`; unset paths answer 404.
  void on(const std::string& path, Handler handler);
  void serve(const std::string& path, int status, std::string body,
             const std::string& type = "application/json");
  std::vector<SeenRequest> seen() const;

private:
  httplib::SSLServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::vector<SeenRequest> seen_;
  int port_ = -1;
  std::thread thread_;
};

} // namespace corvane::test
