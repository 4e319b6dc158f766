// The updater's HTTPS client on WinHTTP, Windows' own: its TLS (Schannel) and its
// certificate store, no TLS stack of ours.
#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "update/https_client.hpp"

namespace corvane::update {

namespace {

// Owns session, connection and request handles alike. In winhttp_https_get they are declared in
// that order, so they close in reverse: request, connection, session.
struct InternetDeleter {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, InternetDeleter>;
struct CertificateDeleter {
  void operator()(PCCERT_CONTEXT c) const { CertFreeCertificateContext(c); }
};
using Certificate = std::unique_ptr<const CERT_CONTEXT, CertificateDeleter>;
struct StoreDeleter {
  void operator()(HCERTSTORE s) const { CertCloseStore(s, 0); }
};
using Store = std::unique_ptr<void, StoreDeleter>;
struct ChainDeleter {
  void operator()(PCCERT_CHAIN_CONTEXT c) const { CertFreeCertificateChain(c); }
};
using Chain = std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainDeleter>;

// UTF-8 to UTF-16, or nothing when the text is malformed. The empty text is answered first because
// MultiByteToWideChar fails on a length of 0, which would look like bad input. The first call only
// measures: "é" is 2 bytes and gives n = 1.
std::optional<std::wstring> wide(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                    static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      out.data(), n);
  return out;
}

// Does not fail as wide does: without an error flag, an unpaired surrogate turns into U+FFFD, and
// a failed measurement gives an empty string.
std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// Call it straight after the function that failed: another Windows call in between may overwrite
// the thread's last error, which is read here.
Result<void> fail_with(std::string_view what) {
  return fail(std::string(what) + " (WinHTTP error " + std::to_string(GetLastError()) + ")");
}

// Decodes in two passes, the first for the size alone. CRYPT_STRING_BASE64HEADER wants the BEGIN
// and END lines, so bare base64 is refused. The certificate context keeps its own copy of the
// bytes, so der may go when the function returns.
Result<Certificate> certificate_from_pem(const std::string& pem) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr))
    return fail("the trusted authority is not a PEM certificate");
  std::string der(size, '\0');
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
    return fail("the trusted authority is not a PEM certificate");
  Certificate cert(CertCreateCertificateContext(X509_ASN_ENCODING,
                                                reinterpret_cast<const BYTE*>(der.data()), size));
  if (!cert) return fail("the trusted authority is not a certificate");
  return cert;
}

// With a test authority, WinHTTP is told to let an unknown root through, and the peer is
// held here to what the system store's check would have asked of it: a chain that ends
// in exactly that authority, with no other fault, for the host it was reached at.
Result<void> check_against_authority(HINTERNET request, const std::string& authority_pem,
                                     const std::wstring& host) {
  auto authority = certificate_from_pem(authority_pem);
  if (!authority) return authority.error();
  PCCERT_CONTEXT peer_raw = nullptr;
  DWORD size = sizeof peer_raw;
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &peer_raw, &size) ||
      !peer_raw)
    return fail("the server showed no certificate");
  const Certificate peer(peer_raw);
  // A store in memory that offers the authority as a candidate while the chain is built. Being in
  // it does not make a certificate a trusted root, so the untrusted-root status is expected below.
  const Store extra(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (!extra || !CertAddCertificateContextToStore(extra.get(), authority->get(),
                                                  CERT_STORE_ADD_ALWAYS, nullptr))
    return fail("the trusted authority cannot be used");
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  PCCERT_CHAIN_CONTEXT chain_raw = nullptr;
  if (!CertGetCertificateChain(nullptr, peer.get(), nullptr, extra.get(), &para, 0, nullptr,
                               &chain_raw))
    return fail("the server's certificate has no chain");
  const Chain chain(chain_raw);
  // Elements run from the peer at index 0 to the chain's end: with one intermediate and a root,
  // cElement is 3 and the last index 2. An empty chain has to go first, since cElement - 1 would
  // wrap around.
  if (chain->cChain != 1 || chain->rgpChain[0]->cElement == 0)
    return fail("the server's certificate does not lead to the trusted authority");
  const CERT_SIMPLE_CHAIN& simple = *chain->rgpChain[0];
  const PCCERT_CONTEXT root = simple.rgpElement[simple.cElement - 1]->pCertContext;
  if (!CertCompareCertificate(X509_ASN_ENCODING, root->pCertInfo, authority->get()->pCertInfo))
    return fail("the server's certificate does not lead to the trusted authority");
  // Masks out one bit and fails on the rest. An expired certificate under an unknown root gives
  // 0x20 | 0x01 = 0x21, which leaves 0x01.
  if ((chain->TrustStatus.dwErrorStatus & ~DWORD{CERT_TRUST_IS_UNTRUSTED_ROOT}) != 0)
    return fail("the server's certificate chain is not valid");

  std::wstring name = host;
  HTTPSPolicyCallbackData ssl{};
  ssl.cbSize = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  // Lets the policy pass over an unknown root, which it would otherwise report here again; a name
  // that does not match still sets dwError.
  ssl.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
  ssl.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  // The return value only says whether the policy could be evaluated; the verdict is in
  // status.dwError, so both are tested.
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status) ||
      status.dwError != 0)
    return fail("the server's certificate is not for " + narrow(host));
  return success();
}

// Every Content-Length field in the order sent: WinHTTP's WINHTTP_QUERY_CONTENT_LENGTH
// gives only one, and the updater decides about several.
std::vector<std::string> content_lengths(HINTERNET request) {
  std::vector<std::string> values;
  for (DWORD index = 0;;) {
    const DWORD before = index;
    DWORD size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, &index);
    // The measuring call is meant to fail with a buffer too small; another error, such as no
    // further field, ends the loop.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) break;
    // size counts bytes: for "1234" the measuring call asks for 10 with the terminator, so 6
    // characters are made; the second call reports 8 without it, and the resize leaves 4.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    // The measuring call may have moved the index on, so it is put back for the same field to be
    // read.
    index = before;
    if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                             value.data(), &size, &index))
      break;
    value.resize(size / sizeof(wchar_t));
    values.push_back(narrow(value));
    if (index == before) break;
  }
  return values;
}

// One field's text in the same two calls, or nothing when the response lacks it.
// WINHTTP_NO_HEADER_INDEX asks for the first field of that name.
std::optional<std::string> header(HINTERNET request, DWORD which) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  value.resize(size / sizeof(wchar_t));
  return narrow(value);
}

} // namespace

Result<void> winhttp_https_get(const HttpsGet& request, ResponseSink& sink) {
  auto url = wide(request.url);
  auto user_agent = wide(request.user_agent);
  auto accept = wide("Accept: " + request.accept);
  if (!url || !user_agent || !accept) return fail("the request is not UTF-8");

  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks for pointers into url's own text instead of copies.
  // They are not terminated, so each is used with its length, and url must outlive parts.
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url->c_str(), 0, 0, &parts)) return fail_with("the address is not a URL");
  if (parts.nScheme != INTERNET_SCHEME_HTTPS) return fail("the address is not https");
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  // The request target as our parser serialised it: path and query, never the fragment.
  std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
  // Query and fragment come together: /a?b=1#c gives the path /a and the extra ?b=1#c, cut at
  // index 4 to ?b=1. Without a '#', find returns npos and substr keeps everything.
  std::wstring extra(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  target += extra.substr(0, extra.find(L'#'));
  if (target.empty()) target = L"/";

  // No proxy, whatever the environment or the system's settings say; no time-out, as
  // the other clients have none (WinHTTP's own would end a slow release after 30 s).
  const Internet session(WinHttpOpen(user_agent->c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return fail_with("WinHTTP cannot start");
  if (!WinHttpSetTimeouts(session.get(), -1, -1, -1, -1)) return fail_with("WinHTTP cannot start");
  // Nothing is sent yet; the connection is made by WinHttpSendRequest. The session was opened with
  // flags 0, so it is synchronous and the calls below block until they are done.
  const Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return fail_with("WinHTTP cannot reach the host");
  // The target goes out as it is, escaped by our parser.
  const Internet handle(WinHttpOpenRequest(connection.get(), L"GET", target.c_str(), nullptr,
                                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           WINHTTP_FLAG_SECURE | WINHTTP_FLAG_ESCAPE_DISABLE |
                                               WINHTTP_FLAG_ESCAPE_DISABLE_QUERY));
  if (!handle) return fail_with("WinHTTP cannot make the request");
  HINTERNET h = handle.get();
  // Redirects are the updater's own; no cookies, no credentials, no content decoding.
  DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  DWORD disabled = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
  DWORD logon = WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH;
  bool set = WinHttpSetOption(h, WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof redirects) &&
             WinHttpSetOption(h, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled) &&
             WinHttpSetOption(h, WINHTTP_OPTION_AUTOLOGON_POLICY, &logon, sizeof logon);
  if (set && !request.extra_ca_certificate.empty()) {
    DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
    set = WinHttpSetOption(h, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
  }
  if (!set) return fail_with("WinHTTP refused an option");
  if (!WinHttpAddRequestHeaders(h, accept->c_str(), static_cast<DWORD>(-1),
                                WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
    return fail_with("WinHTTP refused a header");

  if (!WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0))
    return fail_with("the request was not sent");
  // The handshake is over once the send returns, so the certificate can be asked for; a peer that
  // fails here ends the request before its response reaches the sink.
  if (!request.extra_ca_certificate.empty())
    if (auto trusted = check_against_authority(h, request.extra_ca_certificate, host); !trusted)
      return trusted;
  // WinHTTP reads past interim (1xx) heads itself.
  if (!WinHttpReceiveResponse(h, nullptr)) return fail_with("no response came");

  ResponseHead head;
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return fail_with("the response has no status");
  head.status = static_cast<long>(status);
  head.content_length = content_lengths(h);
  head.location = header(h, WINHTTP_QUERY_LOCATION);
  // A redirect ends here too, as the collector stops at its head; http_get finds the location
  // there and follows it.
  if (!sink.on_head(head)) return fail("the response was refused");

  std::array<char, 64 * 1024> buffer;
  while (true) {
    DWORD read = 0;
    if (!WinHttpReadData(h, buffer.data(), static_cast<DWORD>(buffer.size()), &read))
      return fail_with("the response broke off");
    // Zero bytes mark the end of the body. Whether it matches the Content-Length is compared
    // afterwards by the collector's response().
    if (read == 0) break;
    if (!sink.on_body(std::string_view(buffer.data(), read)))
      return fail("the response was refused");
  }
  return success();
}

} // namespace corvane::update
