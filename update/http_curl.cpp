// The updater's HTTPS client on libcurl.
#include <algorithm>
#include <memory>

#include <curl/curl.h>

#include "update/https_client.hpp"

namespace corvane::update {

namespace {

// Both callbacks get this as their user pointer. It lives on curl_https_get's stack, which
// outlasts the blocking curl_easy_perform.
struct Transfer {
  CURL* curl;
  ResponseSink& sink;
  ResponseHead head;
  bool given = false; // trailers of a chunked body come here too, after the head
};

bool iequals(std::string_view a, std::string_view b) {
  // Or-ing 0x20 folds ASCII case: 'L' (0x4C) and 'l' (0x6C) both give 0x6C. With both ends passed,
  // std::equal also compares the lengths, so a longer name sharing the prefix does not match.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

// The result points into the caller's buffer. A line of only CR LF comes out empty, which is how
// on_header finds the end of a head.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Every line of every head passes here, interim (1xx) heads included; the blank line
// that ends the final one hands the head to the sink.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // libcurl takes any count but the full one as an error and aborts, so a line that is skipped
  // still reports its whole length.
  if (t->given) return line.size();
  if (line.starts_with("HTTP/")) {
    // Drops what an earlier head left behind, so that a Location in a 103 is not taken for the
    // final response's.
    t->head = {};
    return line.size();
  }
  if (trim(line).empty()) {
    curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->head.status);
    if (t->head.status >= 100 && t->head.status < 200) return line.size();
    t->given = true;
    // Returning 0 ends the transfer with an error even when the sink only stopped at a redirect;
    // http_get therefore looks at the collector's location before the returned error.
    return t->sink.on_head(t->head) ? line.size() : 0;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return line.size();
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = trim(line.substr(colon + 1));
  // Repeated lengths are all kept, because the collector refuses those that disagree; of several
  // Locations the last one stays.
  if (iequals(name, "content-length")) t->head.content_length.emplace_back(value);
  if (iequals(name, "location")) t->head.location = std::string(value);
  return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  return t->sink.on_body(std::string_view(data, n)) ? n : 0;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool curl_ready() {
  // Initialised once even when threads arrive together; a failure is kept for the rest of the
  // process.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

} // namespace

Result<void> curl_https_get(const HttpsGet& request, ResponseSink& sink) {
  if (!curl_ready()) return fail("libcurl cannot start");
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("libcurl cannot start");
  CURL* c = curl.get();

  const std::string accept = "Accept: " + request.accept;
  // libcurl keeps a pointer to this list, not a copy, so it must live until the transfer is over.
  std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, accept.c_str()));
  if (!headers) return fail("out of memory");

  Transfer transfer{c, sink, {}};
  curl_blob ca{const_cast<char*>(request.extra_ca_certificate.data()),
               request.extra_ca_certificate.size(), CURL_BLOB_COPY};
  // An empty proxy is none, whatever https_proxy or ALL_PROXY say.
  bool set = curl_easy_setopt(c, CURLOPT_URL, request.url.c_str()) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_PROXY, "") == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str()) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK &&
             curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  if (set && !request.extra_ca_certificate.empty())
    set = curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &ca) == CURLE_OK;
  if (!set) return fail("libcurl refused an option");

  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) return fail(curl_easy_strerror(rc));
  return success();
}

} // namespace corvane::update
