// Fills the offline page's template with the production origin at build time.
#pragma once

#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvane::embed {

// Text safe inside HTML element content and quoted attribute values: & < > " ' become
// character references; everything else, UTF-8 included, passes unchanged.
std::string escape_html_text(std::string_view text);

// The inside of a double-quoted JavaScript string literal that sits in a <script>
// element: every ASCII character but letters, digits and a few URL punctuation marks
// becomes a \u escape, so the value can neither end the literal nor the element
// ("</script", "<!--") nor break a line. Bytes of UTF-8 sequences pass unchanged.
std::string escape_js_string(std::string_view text);

// Parses `prod_origin` with the WHATWG URL parser and replaces every "@HOST@" of the
// template with its host name, escaped for HTML, and every "@ORIGIN@" with its
// serialisation, escaped for a script string. Fails when the origin does not parse or
// has no host, or when the template lacks either placeholder.
Result<std::string> render_offline_page(std::string_view page_template,
                                        std::string_view prod_origin);

} // namespace corvane::embed
