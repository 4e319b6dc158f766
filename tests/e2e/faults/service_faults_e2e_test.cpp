// The service failing under the client: connections dropped in the middle of a page,
// pages answered with 500. A small HTTPS server of the test stands in for the
// substitute service on its port. The client stays responsive, and once the service
// answers again, its pages load and their commands are answered.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"

namespace corvane::test {
namespace {

std::string page(const std::string& title) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body><p>" + title + "</p></body></html>";
}

// The service's pages on its own origin, and routes that fail.
class FailingService {
public:
  FailingService()
      : server_((std::string(CORVANE_TLS_DIR) + "/srv.pem").c_str(),
                (std::string(CORVANE_TLS_DIR) + "/srv.key").c_str()) {
    server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(page("Home"), "text/html");
    });
    server_.Get("/inbox", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(page("inbox"), "text/html");
    });
    // Headers and the first part of a chunked page, then the connection goes.
    server_.Get("/chunked-drop", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/html", [](std::size_t, httplib::DataSink& sink) {
        const std::string start =
            "<!doctype html><html><head><title>cut</title></head><body>" + std::string(4096, 'x');
        sink.write(start.data(), start.size());
        return false;
      });
    });
    // A length announced, a tenth of it sent, then the connection goes.
    server_.Get("/length-drop", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100000, "text/html",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 if (offset > 0) return false;
                                 const std::string start = "<html><body>" + std::string(9988, 'y');
                                 sink.write(start.data(), start.size());
                                 return true;
                               });
    });
    server_.Get("/error", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content(page("broken"), "text/html");
    });
    server_.Get("/error-empty",
                [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    // As the substitute service binds: the connections of the service of the test
    // before, closing on this port, do not keep it from being bound again.
    server_.set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    if (server_.bind_to_port("127.0.0.1", CORVANE_DEMO_PORT))
      thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FailingService() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }
  bool ready() { return thread_.joinable() && wait_for_port(CORVANE_DEMO_PORT, 10000); }

private:
  httplib::SSLServer server_;
  std::thread thread_;
};

class ServiceFaults : public testing::Test {
protected:
  static void SetUpTestSuite() {
    service_ = new FailingService();
    ASSERT_TRUE(service_->ready());
    client_ = GtkClient::start().release();
    ASSERT_NE(client_, nullptr);
  }
  static void TearDownTestSuite() { delete service_; }
  void SetUp() override { ASSERT_NE(client_, nullptr); }

  // Navigates the main window and waits until the engine has finished with the load,
  // however it ended.
  static void visit(const std::string& path) {
    ASSERT_TRUE(client_->main()->navigate(*url::Url::parse(Service::origin() + path)));
    ASSERT_TRUE(pump_until([] { return webkit_web_view_is_loading(client_->view()); }, 10000));
    ASSERT_TRUE(pump_until([] { return !webkit_web_view_is_loading(client_->view()); }, 60000))
        << path << " never finished loading";
  }
  static bool page_command_answers() {
    return run_js(client_->view(), "return await corvane.invoke('app:name');") == "\"Corvane\"";
  }

  static inline FailingService* service_ = nullptr;
  static inline GtkClient* client_ = nullptr;
};

TEST_F(ServiceFaults, ConnectionsDroppedMidPageLeaveTheClientServingTheNextPage) {
  for (const char* path : {"/chunked-drop", "/length-drop"}) {
    SCOPED_TRACE(path);
    for (int round = 0; round < 5; ++round)
      visit(path);
    // The event loop still runs scripts in the window, whatever it shows now.
    EXPECT_EQ(run_js(client_->view(), "return 6 * 7;"), "42");
    ASSERT_TRUE(client_->open("/inbox", "inbox"));
    EXPECT_TRUE(page_command_answers());
  }
}

TEST_F(ServiceFaults, APageAnsweredWith500IsTheServicesOwnAndItsCommandsAreAnswered) {
  ASSERT_TRUE(client_->open("/error", "broken")) << "the service's own error page";
  EXPECT_TRUE(page_command_answers());
  visit("/error-empty");
  EXPECT_EQ(run_js(client_->view(), "return 6 * 7;"), "42");
  ASSERT_TRUE(client_->open("/", "Home"));
  EXPECT_TRUE(page_command_answers());
}

} // namespace
} // namespace corvane::test
