/*
 * Builds the substitute service's HTML as strings, without reading files or keeping state that
 * changes. page() is the entry point: it looks the path up in kPages, or builds the frame page,
 * whose markup needs the port, and hands the body to layout(), which adds the shared header,
 * navigation and style. The frame page embeds /probe, and the probe reports its outcome back to it
 * through postMessage.
 */
#include "pages.hpp"

#include <array>
#include <utility>

namespace corvane::demo {

namespace {
constexpr std::string_view kStyle = R"html(
  body { font-family: sans-serif; margin: 0; background: #faf9f6; color: #1c1917; }
  header { background: #6d28d9; color: #fff; padding: 16px 24px; font-size: 20px; }
  nav a { color: #fff; margin-right: 16px; }
  main { padding: 24px; }
  button { background: #6d28d9; color: #fff; border: 0; border-radius: 8px; padding: 10px 18px;
           margin: 4px; font-size: 14px; }
)html";

// Both arguments go in as raw markup, and the title lands in the title element as well as the
// header. Callers therefore pass HTML, not plain text: a literal < or & has to be escaped before
// it gets here.
std::string layout(std::string_view title, std::string_view body) {
  std::string out;
  out += "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>";
  out += title;
  out += "</title><style>";
  out += kStyle;
  out += "</style></head><body><header>Corvane substitute service &mdash; ";
  out += title;
  out += "<nav><a href=\"/\">Home</a><a href=\"/inbox\">Inbox</a><a href=\"/chat\">Chat</a>"
         "<a href=\"/links\">Links</a><a href=\"/commands\">Commands</a></nav></header><main>";
  out += body;
  out += "</main></body></html>";
  return out;
}

constexpr std::string_view kLinks = R"html(
  <p>Links for trying the navigation policy:</p>
  <ul>
    <li><a id="service" href="/chat">a page of the service</a></li>
    <li><a id="service-blank" href="/inbox" target="_blank">a page of the service, target _blank</a></li>
    <li><a id="other-site" href="https://www.example.org/">another web site</a></li>
    <li><a id="mail" href="mailto:someone@example.org">a mail address</a></li>
    <li><a id="tel" href="tel:+15555550123">a telephone number</a></li>
  </ul>
)html";

// Calls a page command as soon as it loads and tells its parent the outcome; the
// e2e tests embed it from another origin.
constexpr std::string_view kProbe = R"html(
  <p id="page">probe</p>
  <script>
    (async () => {
      let outcome;
      try {
        outcome = { resolved: await window.corvane.invoke("set_unread_count", { count: 42 }) };
      } catch (e) {
        outcome = { rejected: String(e && e.message || e) };
      }
      window.outcome = outcome;
      if (parent !== window) parent.postMessage(outcome, "*");
    })();
  </script>
)html";

constexpr std::string_view kButtons = R"html(
  <p>Page commands:</p>
  <button onclick="corvane.invoke('set_unread_count', {count: 7})">7 unread</button>
  <button onclick="corvane.invoke('set_unread_count', {count: 0})">none unread</button>
  <button onclick="corvane.invoke('notify_desktop', {title: 'Corvane', body: 'A new message'})">
    notify</button>
  <button onclick="new Notification('Standard notification', {body: 'from new Notification'})">
    new Notification</button>
)html";

// Tells the service when it has loaded, for the start-up benchmark.
constexpr std::string_view kStart = R"html(
  <p id="page">start</p>
  <script>addEventListener("load", () => fetch("/loaded"));</script>
)html";

// The length is part of the type, so an eighth page needs it raised. With fewer rows than the
// length, the spare entries get an empty path, which an empty request would match and on which
// p.substr(1) in page() would throw.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kPages{{
    {"/", "<p id=\"page\">home</p><p>The client shows this page in its main window.</p>"},
    {"/inbox", "<p id=\"page\">inbox</p><p>No new messages.</p>"},
    {"/chat", "<p id=\"page\">chat</p><p>Nobody is here yet.</p>"},
    {"/links", kLinks},
    {"/commands", kButtons},
    {"/probe", kProbe},
    {"/start", kStart},
}};

// Embeds the probe from the other loopback name, which is another origin.
std::string frame_page(int port) {
  // The listener is registered before the iframe is parsed, so the probe's message cannot arrive
  // unheard.
  return "<p id=\"page\">frame</p><script>window.outcomes = [];"
         "addEventListener('message', (e) => outcomes.push(e.data));</script>"
         "<iframe src=\"https://127.0.0.1:" +
         std::to_string(port) + "/probe\"></iframe>";
}
} // namespace

std::string page(std::string_view path, int port) {
  // Handled apart from kPages because its body depends on the port and so cannot be a compile-time
  // constant.
  if (path == "/frame") return layout("frame", frame_page(port));
  // Paths match exactly, so "/chat/" or "/chat?x=1" finds nothing. The title is the path without
  // its slash, "/inbox" giving "inbox"; "/" would leave an empty title, hence "Home".
  for (const auto& [p, body] : kPages)
    if (p == path) return layout(p == "/" ? "Home" : p.substr(1), body);
  return {};
}

} // namespace corvane::demo
