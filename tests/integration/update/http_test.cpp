// The HTTPS GET against a local release server: what it sends, what it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/integration/update/tls.hpp"
#include "tests/support/release_server.hpp"
#include "update/http.hpp"

namespace corvane::update {
namespace {

class Http : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(server.ready()); }
  HttpRequest request(const std::string& path, std::uint64_t max_body = 1 << 20) const {
    return {.url = server.url(path),
            .accept = "application/json",
            .user_agent = "corvane-updater/0.1.0",
            .extra_ca_certificate = test::test_ca(),
            .max_body = max_body};
  }
  test::ReleaseServer server;
};

TEST_F(Http, SendsAcceptAndUserAgentAndReturnsStatusAndBody) {
  server.serve("/m", 200, R"({"a":1})");
  auto r = http_get(request("/m"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"a":1})");
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].accept, "application/json");
  EXPECT_EQ(seen[0].user_agent, "corvane-updater/0.1.0");
}

TEST_F(Http, OnlyTheTrustedAuthorityAndHttpsAreAccepted) {
  server.serve("/m", 200, "{}");
  // The system store does not know the test authority.
  auto untrusted = request("/m");
  untrusted.extra_ca_certificate.clear();
  EXPECT_FALSE(http_get(untrusted));
  auto plain = request("/m");
  plain.url = "http://localhost:" + std::to_string(server.port()) + "/m";
  EXPECT_FALSE(http_get(plain));
}

TEST_F(Http, TheCertificateMustNameTheHost) {
  // A certificate from the trusted authority, but for another name than localhost.
  char tmpl[] = "/tmp/corvane-other-cert-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, tls = CORVANE_TLS_DIR;
  const std::string make =
      "cd '" + dir +
      "' && openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
      "-subj /CN=elsewhere.example -keyout o.key -out o.csr && printf "
      "'subjectAltName=DNS:elsewhere.example\\nextendedKeyUsage=serverAuth\\n' > ext.cnf && "
      "openssl x509 -req -in o.csr -CA '" +
      tls + "/ca.pem' -CAkey '" + tls +
      "/ca.key' "
      "-CAcreateserial -CAserial o.srl -days 2 -extfile ext.cnf -out o.pem";
  ASSERT_EQ(std::system((make + " >/dev/null 2>&1").c_str()), 0);
  test::ReleaseServer other(dir + "/o.pem", dir + "/o.key");
  ASSERT_TRUE(other.ready());
  other.serve("/m", 200, "{}");
  auto r = request("/m");
  r.url = other.url("/m");
  EXPECT_FALSE(http_get(r));
  EXPECT_TRUE(other.seen().empty()) << "a request went out over an unverified connection";
  std::filesystem::remove_all(dir);
}

TEST_F(Http, FollowsRedirectsOverHttpsOnly) {
  server.serve("/final", 200, "here");
  server.on("/to-https", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(server.url("/final"));
  });
  server.on("/to-http", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://localhost:" + std::to_string(server.port()) + "/final");
  });
  auto followed = http_get(request("/to-https"));
  ASSERT_TRUE(followed) << followed.error().message;
  EXPECT_EQ(followed->body, "here");
  EXPECT_FALSE(http_get(request("/to-http")));
}

TEST_F(Http, RefusesBodiesOverTheCapByContentLengthAndWhileReading) {
  // A Content-Length far beyond the cap is refused before any of the body is read.
  server.on("/huge", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(std::size_t{1} << 40, "application/octet-stream",
                             [](std::size_t, std::size_t, httplib::DataSink& sink) {
                               static const std::string block(1 << 16, 'x');
                               return sink.write(block.data(), block.size());
                             });
  });
  auto huge = http_get(request("/huge", std::uint64_t{1} << 30));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message, "the response is larger than allowed");

  // Without a length, the count while reading stops it.
  server.on("/chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](std::size_t, httplib::DataSink& sink) {
                                       static const std::string block(1000, 'x');
                                       return sink.write(block.data(), block.size());
                                     });
  });
  auto endless = http_get(request("/chunked", 50'000));
  ASSERT_FALSE(endless);
  EXPECT_EQ(endless.error().message, "the response is larger than allowed");

  // Exactly the cap is allowed.
  server.serve("/exact", 200, std::string(50'000, 'y'), "application/octet-stream");
  auto exact = http_get(request("/exact", 50'000));
  ASSERT_TRUE(exact) << exact.error().message;
  EXPECT_EQ(exact->body.size(), 50'000u);
}

TEST(ContentLength, DigitsWithAnOptionalPlusOnly) {
  struct Case {
    std::string_view value;
    std::optional<std::uint64_t> length;
  };
  constexpr Case kCases[] = {
      {"0", 0},
      {"123", 123},
      {"+123", 123},
      {"00123", 123},
      {"99999999999999999999999", UINT64_MAX},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"12a", std::nullopt},
      {"1 2", std::nullopt},
      {"++1", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(parse_content_length(c.value), c.length) << c.value;
}

} // namespace
} // namespace corvane::update
