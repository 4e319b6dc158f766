// The updater's HTTPS client on libsoup 3, which the web engine has already loaded: the
// client carries no TLS stack of its own.
#include <libsoup/soup.h>

#include <array>

#include "update/https_client.hpp"

namespace corvane::update {

namespace {

// With a test authority, libsoup has no certificate database at all and asks here about
// every peer: it is accepted only when its chain leads to the authority and it names the
// host it was reached at, as the system store's check would have required.
gboolean accept_by_authority(SoupMessage* message, GTlsCertificate* peer, GTlsCertificateFlags,
                             gpointer authority) {
  GUri* uri = soup_message_get_uri(message);
  g_autoptr(GSocketConnectable) identity =
      g_network_address_new(g_uri_get_host(uri), static_cast<guint16>(g_uri_get_port(uri)));
  return g_tls_certificate_verify(peer, identity, static_cast<GTlsCertificate*>(authority)) == 0;
}

void add_head_field(const char* name, const char* value, gpointer user) {
  auto* head = static_cast<ResponseHead*>(user);
  if (g_ascii_strcasecmp(name, "Content-Length") == 0) head->content_length.emplace_back(value);
  if (g_ascii_strcasecmp(name, "Location") == 0) head->location = value;
}

Result<void> fail_with(const GError* error) {
  return fail(error ? error->message : "the request failed");
}

Result<void> send(const HttpsGet& request, ResponseSink& sink) {
  g_autoptr(GError) error = nullptr;
  // Our serialisation may keep a "%" that is not an escape, which GUri's strict mode
  // refuses; the request line carries the path and query as they are.
  g_autoptr(GUri) uri =
      g_uri_parse(request.url.c_str(),
                  static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS | G_URI_FLAGS_PARSE_RELAXED), &error);
  if (!uri) return fail_with(error);
  if (g_strcmp0(g_uri_get_scheme(uri), "https") != 0) return fail("the address is not https");

  g_autoptr(GTlsCertificate) authority = nullptr;
  if (!request.extra_ca_certificate.empty()) {
    authority = g_tls_certificate_new_from_pem(request.extra_ca_certificate.c_str(), -1, &error);
    if (!authority) return fail_with(error);
  }
  // No proxy resolver is no proxy, whatever the environment says; no time-out, as
  // libcurl has none; the user agent as it is, without libsoup's own name after it.
  g_autoptr(SoupSession) session =
      soup_session_new_with_options("proxy-resolver", nullptr, "timeout", 0u, "idle-timeout", 0u,
                                    "user-agent", request.user_agent.c_str(), nullptr);
  // The body is counted against the cap as it was sent, never inflated.
  soup_session_remove_feature_by_type(session, SOUP_TYPE_CONTENT_DECODER);
  if (authority) soup_session_set_tls_database(session, nullptr);

  g_autoptr(SoupMessage) message = soup_message_new_from_uri(SOUP_METHOD_GET, uri);
  soup_message_set_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  soup_message_headers_replace(soup_message_get_request_headers(message), "Accept",
                               request.accept.c_str());
  if (authority)
    g_signal_connect(message, "accept-certificate", G_CALLBACK(accept_by_authority), authority);

  g_autoptr(GInputStream) body = soup_session_send(session, message, nullptr, &error);
  if (!body) return fail_with(error);
  ResponseHead head;
  head.status = soup_message_get_status(message);
  soup_message_headers_foreach(soup_message_get_response_headers(message), add_head_field, &head);
  if (!sink.on_head(head)) return fail("the response was refused");

  std::array<char, 64 * 1024> buffer;
  while (true) {
    const gssize n = g_input_stream_read(body, buffer.data(), buffer.size(), nullptr, &error);
    if (n < 0) return fail_with(error);
    if (n == 0) break;
    if (!sink.on_body(std::string_view(buffer.data(), static_cast<std::size_t>(n))))
      return fail("the response was refused");
  }
  if (!g_input_stream_close(body, nullptr, &error)) return fail_with(error);
  return success();
}

} // namespace

Result<void> soup_https_get(const HttpsGet& request, ResponseSink& sink) {
  // A main context of the request's own: libsoup runs its sources on the thread-default
  // one, and without it they would land on the event loop's.
  g_autoptr(GMainContext) context = g_main_context_new();
  g_main_context_push_thread_default(context);
  Result<void> sent = send(request, sink);
  g_main_context_pop_thread_default(context);
  return sent;
}

} // namespace corvane::update
