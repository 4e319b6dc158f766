// The HTTPS GET against a local release server, over each HTTPS client: what it sends,
// what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "tests/integration/update/tls.hpp"
#include "tests/support/release_server.hpp"
#include "update/http.hpp"

namespace corvane::update {
namespace {

struct Client {
  const char* name;
  HttpsClient get;
};
void PrintTo(const Client& client, std::ostream* out) {
  *out << client.name;
}

class Http : public ::testing::TestWithParam<Client> {
protected:
  void SetUp() override { ASSERT_TRUE(server.ready()); }
  HttpRequest request(const std::string& path, std::uint64_t max_body = 1 << 20) const {
    return {.url = server.url(path),
            .accept = "application/json",
            .user_agent = "corvane-updater/0.1.0",
            .extra_ca_certificate = test::test_ca(),
            .max_body = max_body};
  }
  Result<HttpResponse> http_get(const HttpRequest& request) const {
    return update::http_get(request, GetParam().get);
  }
  bool seen(const std::string& path) const {
    const auto all = server.seen();
    return std::any_of(all.begin(), all.end(), [&](const auto& r) { return r.path == path; });
  }
  test::ReleaseServer server;
};

TEST_P(Http, SendsAcceptAndUserAgentAndReturnsStatusAndBody) {
  server.serve("/m", 200, R"({"a":1})");
  auto r = http_get(request("/m"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"a":1})");
  const auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].accept, "application/json");
  EXPECT_EQ(seen[0].user_agent, "corvane-updater/0.1.0");
  // No header is configured but these two; Host and Connection are HTTP/1.1's own, and
  // neither compression nor a language is asked for.
  auto names = seen[0].header_names;
  std::erase_if(names, [](const std::string& name) { return name == "Connection"; });
  for (auto& name : names)
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"accept", "host", "user-agent"}));
}

TEST_P(Http, TheClientGetsTheAddressAsOurParserSerialisesIt) {
  // A space and a backslash, which the URL parser accepts and libcurl does not.
  server.serve("/a b/c", 200, "here");
  auto r = http_get(request("/a b\\c"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->body, "here");
}

TEST_P(Http, NoProxyFromTheEnvironment) {
  server.serve("/m", 200, "{}");
  // A proxy that no one answers: a request sent there never reaches the server.
  constexpr const char* kNames[] = {"https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"};
  std::map<std::string, std::optional<std::string>> saved;
  for (const char* name : kNames) {
    const char* old = std::getenv(name);
    saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    setenv(name, "http://127.0.0.1:9", 1);
  }
  auto r = http_get(request("/m"));
  for (const auto& [name, old] : saved)
    old ? setenv(name.c_str(), old->c_str(), 1) : unsetenv(name.c_str());
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(seen("/m"));
}

TEST_P(Http, OnlyTheTrustedAuthorityAndHttpsAreAccepted) {
  server.serve("/m", 200, "{}");
  // The system store does not know the test authority.
  auto untrusted = request("/m");
  untrusted.extra_ca_certificate.clear();
  EXPECT_FALSE(http_get(untrusted));
  auto plain = request("/m");
  plain.url = "http://localhost:" + std::to_string(server.port()) + "/m";
  EXPECT_FALSE(http_get(plain));
}

TEST_P(Http, TheCertificateMustNameTheHost) {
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

TEST_P(Http, FollowsRedirectsOverHttpsOnly) {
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

TEST_P(Http, RefusesRedirectsToCredentialsAndEndlessOnes) {
  server.serve("/final", 200, "here");
  server.on("/to-credentials", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("https://user:secret@localhost:" + std::to_string(server.port()) + "/final");
  });
  server.on("/loop",
            [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  EXPECT_FALSE(http_get(request("/to-credentials")));
  EXPECT_FALSE(seen("/final")) << "the credentials were followed";
  EXPECT_FALSE(http_get(request("/loop")));
  EXPECT_EQ(server.seen().size(), 2u + kMaxRedirects);
}

TEST_P(Http, AContentLengthThatIsNotALengthFailsTheDownload) {
  const std::string body(25, 'x');
  struct Case {
    const char* value;
    bool ok;
  };
  constexpr Case kCases[] = {
      {"25", true}, {"+25", true}, {"12 bytes", false}, {"0x19", false}, {"2e1", false},
  };
  for (const auto& c : kCases) {
    server.on("/m", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(body.size(), "application/octet-stream",
                               [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 return sink.write(body.data() + offset, body.size() - offset);
                               });
      res.set_header("Content-Length", c.value);
    });
    auto r = http_get(request("/m"));
    EXPECT_EQ(r.ok(), c.ok) << c.value << ": " << (r ? r->body : r.error().message);
    if (r) {
      EXPECT_EQ(r->body, body) << c.value;
    }
  }
}

TEST_P(Http, RefusesBodiesOverTheCapByContentLengthAndWhileReading) {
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

  // Exactly the cap is allowed, and the body's memory stays within the cap too.
  server.serve("/exact", 200, std::string(50'000, 'y'), "application/octet-stream");
  auto exact = http_get(request("/exact", 50'000));
  ASSERT_TRUE(exact) << exact.error().message;
  EXPECT_EQ(exact->body.size(), 50'000u);
  server.on("/exact-chunked", [](const httplib::Request&, httplib::Response& res) {
    auto sent = std::make_shared<std::size_t>(0);
    res.set_chunked_content_provider("application/octet-stream",
                                     [sent](std::size_t, httplib::DataSink& sink) {
                                       if (*sent == 50'000) {
                                         sink.done();
                                         return true;
                                       }
                                       *sent += 1000;
                                       return sink.write(std::string(1000, 'z').data(), 1000);
                                     });
  });
  auto chunked = http_get(request("/exact-chunked", 50'000));
  ASSERT_TRUE(chunked) << chunked.error().message;
  EXPECT_EQ(chunked->body.size(), 50'000u);
  EXPECT_LE(chunked->body.capacity(), 50'000u);
}

TEST_P(Http, MemoryThatCannotBeHadRefusesTheResponse) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer's operator new ends the process when it cannot allocate; it never
  // throws std::bad_alloc.
  GTEST_SKIP() << "operator new does not throw under AddressSanitizer";
#endif
  // Within a cap, but more than the address space holds.
  server.on("/vast", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(std::size_t{1} << 49, "application/octet-stream",
                             [](std::size_t, std::size_t, httplib::DataSink& sink) {
                               return sink.write("xx", 2) && false;
                             });
  });
  auto vast = http_get(request("/vast", std::uint64_t{1} << 50));
  ASSERT_FALSE(vast);
  EXPECT_EQ(vast.error().message, "there is not enough memory for the response");
}

INSTANTIATE_TEST_SUITE_P(Clients, Http, testing::Values(Client{"soup", soup_https_get}),
                         [](const auto& info) { return std::string(info.param.name); });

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

TEST(BodyBuffer, GrowsByDoublingButNeverPastTheCap) {
  struct Case {
    std::size_t capacity, needed, cap, grown;
  };
  constexpr Case kCases[] = {
      {0, 1, 1 << 30, 16 * 1024},
      {15, 16, 50'000, 16 * 1024},
      {32'768, 33'000, 50'000, 50'000},
      {30'000, 50'000, 50'000, 50'000},
      {1 << 20, (1 << 20) + 1, 1 << 30, 1 << 21},
      {(1 << 30) - 1, 1 << 30, 1 << 30, 1 << 30},
      {SIZE_MAX / 2 + 1, SIZE_MAX / 2 + 2, SIZE_MAX, SIZE_MAX},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(grown_capacity(c.capacity, c.needed, c.cap), c.grown)
        << c.capacity << " " << c.needed << " " << c.cap;
}

} // namespace
} // namespace corvane::update
