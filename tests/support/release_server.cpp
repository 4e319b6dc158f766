/*
 * Runs an httplib TLS server on a background thread and answers GET requests from a table of
 * handlers keyed by path. One catch-all route notes each request, then looks up its handler, so
 * handlers can be added or replaced while the server runs. The table and the request log are
 * shared between the test's thread and the server's, and one mutex guards both.
 */
#include "tests/support/release_server.hpp"

namespace corvane::test {

ReleaseServer::ReleaseServer()
    : ReleaseServer(std::string(CORVANE_TLS_DIR) + "/srv.pem",
                    std::string(CORVANE_TLS_DIR) + "/srv.key") {}

ReleaseServer::ReleaseServer(const std::string& cert_pem, const std::string& key_pem)
    : server_(cert_pem.c_str(), key_pem.c_str()) {
  if (!server_.is_valid()) return;
  server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    // The handler is copied under the lock but called after it is released, so a slow handler
    // holds nobody up and one that calls on() or seen() does not deadlock on the non-recursive
    // mutex.
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      std::vector<std::string> names;
      for (const auto& [name, value] : req.headers)
        // httplib adds the connection's addresses as headers of its own.
        if (!name.starts_with("REMOTE_") && !name.starts_with("LOCAL_")) names.push_back(name);
      // Noted before the lookup, so requests that end in 404 are in the log too.
      seen_.push_back({req.path, req.get_header_value("Accept"), req.get_header_value("User-Agent"),
                       std::move(names)});
      if (auto it = handlers_.find(req.path); it != handlers_.end()) handler = it->second;
    }
    if (handler)
      handler(req, res);
    else
      res.status = 404;
  });
  // Binding happens here rather than on the thread, so port() and url() are right as soon as the
  // constructor returns.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) return;
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

ReleaseServer::~ReleaseServer() {
  server_.stop();
  // The thread uses server_ and the other members through `this`, so it must end before they are
  // destroyed. It was never started when the certificate or the bind failed, hence the joinable()
  // check.
  if (thread_.joinable()) thread_.join();
}

std::string ReleaseServer::url(const std::string& path) const {
  return "https://localhost:" + std::to_string(port_) + path;
}

void ReleaseServer::on(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[path] = std::move(handler);
}

void ReleaseServer::serve(const std::string& path, int status, std::string body,
                          const std::string& type) {
  // The closure owns its copy of the body, so the same answer can be given any number of times. An
  // empty body sets no content type either.
  on(path, [status, body = std::move(body), type](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    if (!body.empty()) res.set_content(body, type);
  });
}

std::vector<SeenRequest> ReleaseServer::seen() const {
  // Returns a copy made under the lock, since the server's thread may append to the log at any
  // time.
  std::lock_guard lock(mutex_);
  return seen_;
}

} // namespace corvane::test
