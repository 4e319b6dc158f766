// The updater's HTTPS GET over WinHTTP, under Wine, against the servers of
// https_peer.py (run beside it by with_https_peer): what it sends, what it refuses.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "update/http.hpp"

namespace corvane::update {
namespace {

namespace fs = std::filesystem;

// The peer's folder, a Linux path, as Wine's Z: drive shows it.
fs::path peer_folder() {
  const wchar_t* unix_path = _wgetenv(L"CORVANE_HTTPS_PEER");
  if (!unix_path) return {};
  std::wstring path = std::wstring(L"Z:") + unix_path;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return fs::path(path);
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class WinHttp : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(folder.empty()) << "run by with_https_peer";
    ports = nlohmann::json::parse(read_text(folder / "ports.json"));
    earlier = all_seen().size();
  }
  std::string url(const std::string& path, const char* server = "main") const {
    return "https://localhost:" + std::to_string(ports[server].get<int>()) + path;
  }
  HttpRequest request(const std::string& path, std::uint64_t max_body = 1 << 20) const {
    return {.url = url(path),
            .accept = "application/json",
            .user_agent = "corvane-updater/0.1.0",
            .extra_ca_certificate = read_text(folder / "ca.pem"),
            .max_body = max_body};
  }
  std::vector<nlohmann::json> all_seen() const {
    std::vector<nlohmann::json> all;
    std::istringstream lines(read_text(folder / "seen.jsonl"));
    for (std::string line; std::getline(lines, line);)
      all.push_back(nlohmann::json::parse(line));
    return all;
  }
  // What a server was asked in this case, in order.
  std::vector<nlohmann::json> seen(const char* server = "main") const {
    auto all = all_seen();
    std::vector<nlohmann::json> mine;
    for (std::size_t i = earlier; i < all.size(); ++i)
      if (all[i]["server"] == server) mine.push_back(std::move(all[i]));
    return mine;
  }
  bool seen_path(const std::string& path) const {
    const auto all = seen();
    return std::any_of(all.begin(), all.end(), [&](const auto& r) { return r["path"] == path; });
  }

  fs::path folder = peer_folder();
  nlohmann::json ports;
  std::size_t earlier = 0;
};

TEST_F(WinHttp, SendsAcceptAndUserAgentOnlyAndReturnsStatusAndBody) {
  auto r = http_get(request("/m"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"a":1})");
  const auto all = seen();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["accept"], "application/json");
  EXPECT_EQ(all[0]["user_agent"], "corvane-updater/0.1.0");
  // Host and Connection are HTTP/1.1's own; no compression, language or cache header.
  std::vector<std::string> names;
  for (std::string name : all[0]["header_names"]) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name != "connection") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"accept", "host", "user-agent"}));
}

TEST_F(WinHttp, TheRequestTargetIsOurParsersSerialisation) {
  // A space and a backslash, which the URL parser turns into "%20" and "/".
  auto r = http_get(request("/a b\\c"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->body, "here");
}

TEST_F(WinHttp, NoProxyFromTheEnvironmentOrTheSystemSettings) {
  // A proxy that no one answers, wherever Windows or Wine look for one: in the
  // environment (set for the whole test), in WinHTTP's own settings (what `netsh winhttp
  // set proxy` writes) and in the user's Internet settings. A request sent there never
  // reaches the server.
  const char* from_environment = std::getenv("http_proxy");
  ASSERT_NE(from_environment, nullptr);
  EXPECT_STREQ(from_environment, "http://127.0.0.1:9");
  const std::string proxy = "127.0.0.1:9";
  std::string winhttp_settings;
  for (DWORD field :
       {DWORD{0x18}, DWORD{0}, DWORD{2} /* a proxy */, static_cast<DWORD>(proxy.size())})
    winhttp_settings.append(reinterpret_cast<const char*>(&field), sizeof field);
  winhttp_settings += proxy;
  winhttp_settings.append(4, '\0'); // no bypass list
  const DWORD enable = 1;
  const std::wstring wide_proxy(proxy.begin(), proxy.end());
  struct Value {
    HKEY root;
    const wchar_t *key, *name;
    DWORD type;
    const void* data;
    DWORD size;
  };
  const Value kValues[] = {
      {HKEY_LOCAL_MACHINE,
       L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections",
       L"WinHttpSettings", REG_BINARY, winhttp_settings.data(),
       static_cast<DWORD>(winhttp_settings.size())},
      {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
       L"ProxyEnable", REG_DWORD, &enable, sizeof enable},
      {HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
       L"ProxyServer", REG_SZ, wide_proxy.c_str(),
       static_cast<DWORD>((wide_proxy.size() + 1) * sizeof(wchar_t))},
  };
  for (const auto& v : kValues) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(v.root, v.key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, v.name, 0, v.type, static_cast<const BYTE*>(v.data), v.size),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  auto r = http_get(request("/m"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(seen_path("/m"));
}

TEST_F(WinHttp, OnlyAVerifiedCertificateForTheHostAndHttpsAreAccepted) {
  // localhost, from an authority no one trusts; the trusted authority, for another
  // host; plain http.
  auto stranger = request("/m");
  stranger.url = url("/m", "stranger");
  auto other = request("/m");
  other.url = url("/m", "other");
  auto stranger_by_store = stranger;
  stranger_by_store.extra_ca_certificate.clear();
  for (const auto& r : {stranger, other, stranger_by_store}) {
    auto got = http_get(r);
    EXPECT_FALSE(got) << r.url;
  }
  EXPECT_TRUE(seen("other").empty()) << "a request went out over an unverified connection";
  auto plain = request("/m");
  plain.url = "http://localhost:" + std::to_string(ports["main"].get<int>()) + "/m";
  EXPECT_FALSE(http_get(plain));
  // The client itself refuses it too.
  struct : ResponseSink {
    bool on_head(const ResponseHead&) override { return true; }
    bool on_body(std::string_view) override { return true; }
  } sink;
  EXPECT_FALSE(
      winhttp_https_get({plain.url, "application/json", "corvane-updater/0.1.0", ""}, sink));
  EXPECT_FALSE(seen_path("/m"));
}

// The production build trusts the system store only: the test authority, which the
// prefix's own store holds (trust_root.exe), is enough; the stranger's is refused above.
TEST_F(WinHttp, TheSystemStoreDecidesWithoutATestAuthority) {
  auto by_store = request("/m");
  by_store.extra_ca_certificate.clear();
  auto r = http_get(by_store);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->body, R"({"a":1})");
}

TEST_F(WinHttp, FollowsRedirectsOverHttpsOnlyAndNeverToCredentials) {
  auto followed = http_get(request("/to-https"));
  ASSERT_TRUE(followed) << followed.error().message;
  EXPECT_EQ(followed->body, "here");
  EXPECT_FALSE(http_get(request("/to-http")));
  EXPECT_FALSE(http_get(request("/to-credentials")));
  EXPECT_FALSE(http_get(request("/loop")));
  // /to-https and /final; one each for /to-http and /to-credentials, which were not
  // followed; the first /loop and its redirects.
  EXPECT_EQ(seen().size(), 2u + 2u + 1u + kMaxRedirects);
}

TEST_F(WinHttp, AContentLengthThatIsNotALengthFailsTheDownload) {
  struct Case {
    const char* path;
    bool ok;
  };
  constexpr Case kCases[] = {
      {"/length/25", true},   {"/length/plus", true},      {"/length/words", false},
      {"/length/hex", false}, {"/length/exponent", false},
  };
  for (const auto& c : kCases) {
    auto r = http_get(request(c.path));
    EXPECT_EQ(r.ok(), c.ok) << c.path << ": " << (r ? r->body : r.error().message);
    if (r) {
      EXPECT_EQ(r->body, std::string(25, 'x')) << c.path;
    }
  }
}

TEST_F(WinHttp, TheCapHoldsByContentLengthWhileReadingAndForMemory) {
  struct Case {
    const char* path;
    std::uint64_t cap;
    const char* error; // nullptr: the whole body, in no more memory than the cap
    std::size_t size;
  };
  const Case kCases[] = {
      {"/huge", std::uint64_t{1} << 30, "the response is larger than allowed", 0},
      {"/endless", 50'000, "the response is larger than allowed", 0},
      // Within the cap, but more than the address space holds.
      {"/vast", std::uint64_t{1} << 50, "there is not enough memory for the response", 0},
      {"/exact", 50'000, nullptr, 50'000},
      {"/exact-unsized", 50'000, nullptr, 50'000},
  };
  for (const auto& c : kCases) {
    auto r = http_get(request(c.path, c.cap));
    if (c.error) {
      ASSERT_FALSE(r) << c.path;
      EXPECT_EQ(r.error().message, c.error) << c.path;
    } else {
      ASSERT_TRUE(r) << c.path << ": " << r.error().message;
      EXPECT_EQ(r->body.size(), c.size) << c.path;
      EXPECT_LE(r->body.capacity(), c.cap) << c.path;
    }
  }
}

} // namespace
} // namespace corvane::update
