#include "pages.hpp"

#include <array>
#include <utility>

namespace corvane::demo {

namespace {
constexpr std::string_view kStyle = R"(
  body { font-family: sans-serif; margin: 0; background: #faf9f6; color: #1c1917; }
  header { background: #6d28d9; color: #fff; padding: 16px 24px; font-size: 20px; }
  nav a { color: #fff; margin-right: 16px; }
  main { padding: 24px; }
  button { background: #6d28d9; color: #fff; border: 0; border-radius: 8px; padding: 10px 18px;
           margin: 4px; font-size: 14px; }
)";

std::string layout(std::string_view title, std::string_view body) {
  std::string out;
  out += "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>";
  out += title;
  out += "</title><style>";
  out += kStyle;
  out += "</style></head><body><header>Corvane substitute service &mdash; ";
  out += title;
  out += "<nav><a href=\"/\">Home</a><a href=\"/inbox\">Inbox</a><a href=\"/chat\">Chat</a>"
         "<a href=\"/links\">Links</a></nav></header><main>";
  out += body;
  out += "</main></body></html>";
  return out;
}

constexpr std::string_view kLinks = R"(
  <p>Links for trying the navigation policy:</p>
  <ul>
    <li><a id="service" href="/chat">a page of the service</a></li>
    <li><a id="service-blank" href="/inbox" target="_blank">a page of the service, target _blank</a></li>
    <li><a id="other-site" href="https://www.example.org/">another web site</a></li>
    <li><a id="mail" href="mailto:someone@example.org">a mail address</a></li>
    <li><a id="tel" href="tel:+15555550123">a telephone number</a></li>
  </ul>
)";

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPages{{
    {"/", "<p id=\"page\">home</p><p>The client shows this page in its main window.</p>"},
    {"/inbox", "<p id=\"page\">inbox</p><p>No new messages.</p>"},
    {"/chat", "<p id=\"page\">chat</p><p>Nobody is here yet.</p>"},
    {"/links", kLinks},
}};
}  // namespace

std::string page(std::string_view path) {
  for (const auto& [p, body] : kPages)
    if (p == path) return layout(p == "/" ? "Home" : p.substr(1), body);
  return {};
}

}  // namespace corvane::demo
