// A provider's pop-up in the real engine: it may walk through hosts that are not
// providers, as sign-in flows do, and hand the result back to its opener. The hosts
// are a local HTTPS server reached through a local proxy, which the web view uses
// for every name but the service's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"

namespace corvane::test {
namespace {

// A provider's sign-in address first, then three hosts outside the provider tables.
constexpr std::array<std::string_view, 4> kWalk = {"accounts.google.com", "sso.example.com",
                                                   "login.example.net", "idp.example.org"};

int listen_on_loopback(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof addr;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), size) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
    return -1;
  port = ntohs(addr.sin_port);
  return fd;
}

int connect_to_loopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// An HTTP proxy that tunnels every CONNECT to one local port, whatever host it names.
class TunnelProxy {
public:
  explicit TunnelProxy(int target) : target_(target), listener_(listen_on_loopback(port_)) {
    if (listener_ >= 0) acceptor_ = std::thread([this] { accept_all(); });
  }
  ~TunnelProxy() {
    stopping_ = true;
    if (listener_ >= 0) shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_)
        shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : tunnels_)
      t.join();
    if (listener_ >= 0) close(listener_);
  }
  int port() const { return listener_ >= 0 ? port_ : -1; }

private:
  void accept_all() {
    while (!stopping_) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) return;
      std::lock_guard lock(mutex_);
      open_.push_back(client);
      tunnels_.emplace_back([this, client] { tunnel(client); });
    }
  }

  void tunnel(int client) {
    std::string head;
    char c;
    while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos &&
           read(client, &c, 1) == 1)
      head += c;
    const int server = head.rfind("CONNECT ", 0) == 0 ? connect_to_loopback(target_) : -1;
    if (server >= 0) {
      {
        std::lock_guard lock(mutex_);
        open_.push_back(server);
      }
      const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
      if (write(client, ok.data(), ok.size()) == static_cast<ssize_t>(ok.size()))
        relay(client, server);
      shutdown(server, SHUT_RDWR);
    }
    shutdown(client, SHUT_RDWR);
  }

  static void relay(int a, int b) {
    std::array<pollfd, 2> fds{{{a, POLLIN, 0}, {b, POLLIN, 0}}};
    char buffer[16384];
    while (poll(fds.data(), fds.size(), -1) > 0) {
      for (std::size_t i = 0; i < 2; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0 || write(fds[1 - i].fd, buffer, n) != n) return;
      }
    }
  }

  int target_;
  int port_ = -1;
  int listener_;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> open_; // closed with the process; shut down to end the tunnels
  std::vector<std::thread> tunnels_;
};

// Every host of the walk: each page moves on to the next host, the last one hands
// the result to the opener.
class WalkServer {
public:
  WalkServer() : server_(CORVANE_TLS_DIR "/srv.pem", CORVANE_TLS_DIR "/srv.key") {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string host = req.get_header_value("Host");
      {
        std::lock_guard lock(mutex_);
        hosts_.push_back(host);
      }
      std::size_t i = 0;
      while (i < kWalk.size() && kWalk[i] != host)
        ++i;
      std::string script;
      if (i + 1 < kWalk.size())
        script = "location.href = 'https://" + std::string(kWalk[i + 1]) + "/step';";
      else
        script = "opener.postMessage({host: location.host, bridge: typeof window.corvane}, '" +
                 Service::origin() + "');";
      res.set_content("<!doctype html><title>" + host + "</title><script>" + script + "</script>",
                      "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~WalkServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::vector<std::string> hosts() {
    std::lock_guard lock(mutex_);
    return hosts_;
  }

private:
  httplib::SSLServer server_;
  int port_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> hosts_;
};

std::string read_file(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sends the view's requests for every host but the service's through `proxy`, and
// trusts the test certificate for the walk's hosts.
void reach_walk_hosts(WebKitWebView* view, int proxy) {
  WebKitWebContext* context = webkit_web_view_get_context(view);
  const std::string uri = "http://127.0.0.1:" + std::to_string(proxy);
  const char* direct[] = {"localhost", "127.0.0.1", nullptr};
  WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(uri.c_str(), direct);
  webkit_website_data_manager_set_network_proxy_settings(
      webkit_web_context_get_website_data_manager(context), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
      settings);
  webkit_network_proxy_settings_free(settings);
  const std::string pem = read_file(CORVANE_TLS_DIR "/srv.pem");
  GTlsCertificate* cert = g_tls_certificate_new_from_pem(pem.c_str(), -1, nullptr);
  ASSERT_NE(cert, nullptr);
  for (std::string_view host : kWalk)
    webkit_web_context_allow_tls_certificate_for_host(context, cert, std::string(host).c_str());
  g_object_unref(cert);
}

TEST(PopupE2E, AProviderPopUpWalksThroughOtherHostsAndAnswersItsOpener) {
  Service service;
  ASSERT_TRUE(service.ready());
  WalkServer walk;
  ASSERT_GT(walk.port(), 0);
  TunnelProxy proxy(walk.port());
  ASSERT_GT(proxy.port(), 0);
  auto client = GtkClient::start();
  ASSERT_NE(client, nullptr);
  WebKitWebView* view = client->view();
  reach_walk_hosts(view, proxy.port());
  ASSERT_TRUE(client->open("/links", "links"));

  ASSERT_TRUE(run_js(view, "window.messages = []; addEventListener('message', e => "
                           "messages.push(e.origin + ' ' + JSON.stringify(e.data))); "
                           "window.open('https://accounts.google.com/o/oauth2/auth'); "
                           "return true;"));
  EXPECT_TRUE(pump_until(
      [&] { return run_js(view, "return messages.length;") == std::optional<std::string>("1"); },
      15000))
      << "the pop-up did not answer";
  const std::vector<std::string> expected(kWalk.begin(), kWalk.end());
  EXPECT_EQ(walk.hosts(), expected);
  // The last host answered the opener, with none of the client's page scripts.
  EXPECT_EQ(
      run_js(view, "return messages[0];"),
      std::optional<std::string>(
          R"("https://idp.example.org {\"host\":\"idp.example.org\",\"bridge\":\"undefined\"}")"));
}

} // namespace
} // namespace corvane::test
