// The production origin reaches the offline page only through the escapes, so that no
// origin a build is configured with can change the page's markup or script.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tools/embed/offline_page.hpp"

namespace corvane::embed {
namespace {

struct EscapeCase {
  std::string_view input;
  std::string_view html;
  std::string_view js;
};

constexpr EscapeCase kEscapes[] = {
    {"app.corvane.example", "app.corvane.example", "app.corvane.example"},
    {"https://localhost:47813/", "https://localhost:47813/", "https://localhost:47813/"},
    {R"(a&b'c"d)", "a&amp;b&#39;c&quot;d", R"(a\u0026b\u0027c\u0022d)"},
    {"</script><!--", "&lt;/script&gt;&lt;!--", R"(\u003c/script\u003e\u003c\u0021--)"},
    {"back\\slash\nline", "back\\slash\nline", R"(back\u005cslash\u000aline)"},
    {"b\xc3\xbc"
     "cher",
     "b\xc3\xbc"
     "cher",
     "b\xc3\xbc"
     "cher"},
    {"", "", ""},
};

TEST(OfflinePageEscapes, HtmlTextAndScriptString) {
  for (const EscapeCase& c : kEscapes) {
    EXPECT_EQ(escape_html_text(c.input), c.html) << c.input;
    EXPECT_EQ(escape_js_string(c.input), c.js) << c.input;
  }
}

constexpr std::string_view kTemplate = R"(<p>@HOST@</p><script>go("@ORIGIN@")</script>)";

struct RenderCase {
  std::string_view origin;
  std::string_view page;
};

constexpr RenderCase kRenders[] = {
    // The host name without the port; the address as the URL parser serialises it.
    {"https://localhost:47813",
     R"(<p>localhost</p><script>go("https://localhost:47813/")</script>)"},
    {"https://APP.Corvane.example",
     R"(<p>app.corvane.example</p><script>go("https://app.corvane.example/")</script>)"},
    // Quotes and ampersands are valid in a domain; they must not escape their context.
    {R"(https://a&b'c"d.example)",
     R"(<p>a&amp;b&#39;c&quot;d.example</p><script>go("https://a\u0026b\u0027c\u0022d.example/")</script>)"},
};

TEST(RenderOfflinePage, FillsHostAndOrigin) {
  for (const RenderCase& c : kRenders) {
    auto page = render_offline_page(kTemplate, c.origin);
    ASSERT_TRUE(page.ok()) << c.origin << ": " << page.error().message;
    EXPECT_EQ(page.value(), c.page) << c.origin;
  }
}

TEST(RenderOfflinePage, FailsWithoutAHostOrAPlaceholder) {
  constexpr std::string_view kOrigin = "https://app.corvane.example";
  struct Case {
    std::string_view page_template;
    std::string_view origin;
  };
  constexpr Case kCases[] = {
      {kTemplate, "not a url"},
      {kTemplate, "mailto:someone@corvane.example"},
      {"<p>@HOST@</p>", kOrigin},
      {R"(<script>go("@ORIGIN@")</script>)", kOrigin},
  };
  for (const Case& c : kCases) {
    EXPECT_FALSE(render_offline_page(c.page_template, c.origin).ok())
        << c.page_template << " with " << c.origin;
  }
}

} // namespace
} // namespace corvane::embed
