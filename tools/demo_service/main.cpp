// The local substitute service: serves the demo pages over HTTPS on loopback.
//
//   demo_service --port N --cert srv.pem --key srv.key [--log requests.txt]
//                [--release DIR]
//
// With --log, every request is appended to the file, so tests can see what reached
// the service and under which name. The release endpoint answers 204 (nothing new)
// unless --release names a folder with a "latest.json" from tools/release, whose
// installers it serves under /desktop/windows/files/.
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "pages.hpp"

int main(int argc, char** argv) {
  std::string cert, key, log_path, release_dir;
  int port = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--port")
      port = std::atoi(argv[i + 1]);
    else if (flag == "--cert")
      cert = argv[i + 1];
    else if (flag == "--key")
      key = argv[i + 1];
    else if (flag == "--log")
      log_path = argv[i + 1];
    else if (flag == "--release")
      release_dir = argv[i + 1];
  }
  if (port <= 0 || cert.empty() || key.empty()) {
    std::cerr << "usage: demo_service --port N --cert srv.pem --key srv.key [--log FILE]\n";
    return 2;
  }

  httplib::SSLServer server(cert.c_str(), key.c_str());
  if (!server.is_valid()) {
    std::cerr << "demo_service: cannot load the certificate\n";
    return 1;
  }
  // SO_REUSEADDR only: a second service on a port that is taken must fail to bind
  // instead of sharing the port with the first.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  std::mutex log_mutex;
  server.set_logger([&, port](const httplib::Request& req, const httplib::Response&) {
    if (log_path.empty()) return;
    std::lock_guard lock(log_mutex);
    // "GET /inbox" for the service's own name; "@127.0.0.1:47813 GET /inbox" when the
    // request came for another name of this host (another origin to the client).
    std::ofstream log(log_path, std::ios::app);
    const std::string host = req.get_header_value("Host");
    if (host != "localhost:" + std::to_string(port)) log << '@' << host << ' ';
    log << req.method << ' ' << req.target << '\n';
  });
  // For tests of hostile pages: "/echo?html=..." serves the given page under either
  // name (with "&csp=..." under that Content-Security-Policy), and
  // "/redirect?status=302&to=..." answers with that redirect.
  server.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    if (req.has_param("csp")) res.set_header("Content-Security-Policy", req.get_param_value("csp"));
    res.set_content(req.get_param_value("html"), "text/html; charset=utf-8");
  });
  const auto redirect = [](const httplib::Request& req, httplib::Response& res) {
    res.status = std::atoi(req.get_param_value("status").c_str());
    res.set_header("Location", req.get_param_value("to"));
  };
  server.Get("/redirect", redirect);
  server.Post("/redirect", redirect); // a 307 or 308 sends the body on
  // A file to download, under the name the query gives (for pages that test downloads):
  // a line of text, or "&bytes=N" of them with their length declared (the connection
  // closed halfway with "&cut=1"), or sent in chunks without it ("&chunked=1"), or
  // "&bytes=endless" until the client stops reading.
  server.Get("/attachment", [](const httplib::Request& req, httplib::Response& res) {
    std::string name = req.get_param_value("name");
    std::erase_if(name, [](char c) { return c == '"' || c == '\\'; });
    res.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    if (!req.has_param("bytes")) {
      res.set_content("a file from the service\n", "application/octet-stream");
      return;
    }
    const std::string bytes = req.get_param_value("bytes");
    const bool endless = bytes == "endless";
    const std::size_t size = endless ? 0 : std::strtoull(bytes.c_str(), nullptr, 10);
    const auto chunk = std::make_shared<std::string>(64 * 1024, 'x');
    if (!endless && !req.has_param("chunked")) {
      const bool cut = req.has_param("cut");
      res.set_content_provider(
          size, "application/octet-stream",
          [chunk, cut, size](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (cut && offset >= size / 2) return false;
            return sink.write(chunk->data(), std::min(length, chunk->size()));
          });
      return;
    }
    res.set_chunked_content_provider(
        "application/octet-stream",
        [chunk, endless, size](std::size_t offset, httplib::DataSink& sink) {
          if (!endless && offset >= size) {
            sink.done();
            return true;
          }
          const std::size_t n = endless ? chunk->size() : std::min(size - offset, chunk->size());
          return sink.write(chunk->data(), n);
        });
  });
  // Registered before the pages, which match every path.
  server.Get("/desktop/windows/(latest\\.json|files/[^/]+)",
             [release_dir](const httplib::Request& req, httplib::Response& res) {
               const std::string name = req.matches[1];
               if (release_dir.empty()) {
                 res.status = name == "latest.json" ? 204 : 404;
                 return;
               }
               const std::string file = name.starts_with("files/") ? name.substr(6) : name;
               std::ifstream in(std::filesystem::path(release_dir) / file, std::ios::binary);
               if (file.starts_with(".") || !in) {
                 res.status = 404;
                 return;
               }
               std::ostringstream body;
               body << in.rdbuf();
               res.set_content(body.str(), file == "latest.json" ? "application/json"
                                                                 : "application/octet-stream");
             });
  server.Get(".*", [port](const httplib::Request& req, httplib::Response& res) {
    auto body = corvane::demo::page(req.path, port);
    if (body.empty()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.set_content(body, "text/html; charset=utf-8");
  });
  if (!server.bind_to_port("127.0.0.1", port)) {
    std::cerr << "demo_service: cannot listen on 127.0.0.1:" << port << "\n";
    return 1;
  }
  std::cout << "listening on https://localhost:" << port << std::endl;
  server.listen_after_bind();
  return 0;
}
