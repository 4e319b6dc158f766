/*
 * Turns a page template and an origin into the finished offline page. render_offline_page() parses
 * the origin first, then fills the two placeholders through replace_all(), each value passing
 * through the escape that fits its place in the page: script string or HTML text.
 */
#include "tools/embed/offline_page.hpp"

#include "base/text.hpp"

#include "url/url.hpp"

namespace corvane::embed {
namespace {

constexpr std::string_view kHostPlaceholder = "@HOST@";
constexpr std::string_view kOriginPlaceholder = "@ORIGIN@";

bool is_plain_js(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
         c == '/' || c == '.' || c == '-' || c == '_';
}

// The search resumes after the inserted value, so a value that contains the placeholder is not
// expanded again and the loop ends. The result tells the caller whether the placeholder occurred
// at all.
bool replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  bool found = false;
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
    found = true;
  }
  return found;
}

} // namespace

std::string escape_html_text(std::string_view text) {
  return text::escape_markup(text, true);
}

std::string escape_js_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || is_plain_js(c)) {
      out += c;
      continue;
    }
    out += "\\u00";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
  return out;
}

Result<std::string> render_offline_page(std::string_view page_template,
                                        std::string_view prod_origin) {
  const auto origin = url::Url::parse(prod_origin);
  if (!origin || !origin->has_host() || origin->hostname().empty()) {
    return fail("the production origin is not a URL with a host: " + std::string(prod_origin));
  }
  std::string page(page_template);
  // The origin goes in first: its script escape turns '@' into \u0040, so it cannot
  // bring in a host placeholder of its own.
  if (!replace_all(page, kOriginPlaceholder, escape_js_string(origin->href()))) {
    return fail("the page template has no " + std::string(kOriginPlaceholder));
  }
  if (!replace_all(page, kHostPlaceholder, escape_html_text(origin->hostname()))) {
    return fail("the page template has no " + std::string(kHostPlaceholder));
  }
  return page;
}

} // namespace corvane::embed
