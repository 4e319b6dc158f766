// The dispatcher end to end, as a backend delivers calls: the engine-attested page
// and window decide what may run, and nothing refused has any effect.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/integration/bridge/harness.hpp"

namespace corvane::app::test {
namespace {

// Has a path, a query and a fragment, so the rows that use it show that a page is matched by its
// origin and not by its whole address.
constexpr std::string_view kInbox = "https://app.corvane.example/inbox?tab=2#top";
constexpr std::string_view kBuiltIn = "corvane-asset://localhost/offline.html";
constexpr std::string_view kProvider = "https://accounts.google.com/o/oauth2/auth";
// This address and the next two each differ from the production origin in one part: the scheme,
// the port, then the host. Each must be enough to turn the caller away.
constexpr std::string_view kPlainHttp = "http://app.corvane.example/inbox";
constexpr std::string_view kOtherPort = "https://app.corvane.example:8443/inbox";
constexpr std::string_view kSubdomain = "https://eu.app.corvane.example/inbox";
constexpr std::string_view kOpaque = "about:blank"; // a data: or sandboxed frame

// turned_away: the caller may call nothing, and the backend answers before it reads
// what was called.
enum class Outcome { ran, not_allowed, not_found, turned_away };

struct AdmissionCase {
  std::string_view page;
  std::string_view window;
  std::string_view command;
  Outcome outcome;
};

// The same unknown name gets three answers, depending on the caller. no_such_command is not
// allowed from a production page, not found from a built-in page, and turned away from the
// provider's page, where the caller is refused before the name matters. Window labels are compared
// exactly: "Main" and the empty label are not "main".
constexpr AdmissionCase kAdmission[] = {
    // The production pages in the main window: the client's commands, the granted
    // operations this shell offers, and nothing that drives the window.
    {kInbox, "main", "set_unread_count", Outcome::ran},
    {kInbox, "main", "notify_desktop", Outcome::ran},
    {kInbox, "main", "window:is_focused", Outcome::ran},
    {kInbox, "main", "window:is_maximized", Outcome::ran},
    {kInbox, "main", "window:inner_size", Outcome::ran},
    {kInbox, "main", "window:toggle_maximize", Outcome::ran},
    {kInbox, "main", "app:name", Outcome::ran},
    {kInbox, "main", "app:version", Outcome::ran},
    {kInbox, "main", "app:identifier", Outcome::ran},
    {kInbox, "main", "notification:show", Outcome::ran},
    {kInbox, "main", "notification:request_permission", Outcome::ran},
    {kInbox, "main", "window:hide", Outcome::not_allowed},
    {kInbox, "main", "window:close", Outcome::not_allowed},
    {kInbox, "main", "window:set_title", Outcome::not_allowed},
    {kInbox, "main", "window:set_position", Outcome::not_allowed},
    {kInbox, "main", "window:create", Outcome::not_allowed},
    {kInbox, "main", "updater:check", Outcome::not_allowed},
    {kInbox, "main", "deep_link:register", Outcome::not_allowed},
    {kInbox, "main", "single_instance:focus", Outcome::not_allowed},
    {kInbox, "main", "no_such_command", Outcome::not_allowed},
    {kInbox, "main", "SET_UNREAD_COUNT", Outcome::not_allowed},
    // Granted, but no shell here offers them.
    {kInbox, "main", "window_state:save", Outcome::not_found},
    {kInbox, "main", "notification:batch", Outcome::not_found},
    {kInbox, "main", "tray:create", Outcome::not_found},
    // The built-in pages: the client's own commands in any window, unknown names are
    // not found.
    {kBuiltIn, "main", "set_unread_count", Outcome::ran},
    {kBuiltIn, "main", "window:is_visible", Outcome::ran},
    {kBuiltIn, "main", "no_such_command", Outcome::not_found},
    {kBuiltIn, "main", "window:hide", Outcome::not_found},
    {kBuiltIn, "popup-1", "notify_desktop", Outcome::ran},
    {kBuiltIn, "popup-1", "window:is_visible", Outcome::not_allowed},
    // Every other caller may call nothing.
    {kInbox, "popup-1", "set_unread_count", Outcome::turned_away},
    {kInbox, "", "notify_desktop", Outcome::turned_away},
    {kInbox, "Main", "set_unread_count", Outcome::turned_away},
    {kInbox, "popup-1", "window:is_focused", Outcome::turned_away},
    {kProvider, "main", "set_unread_count", Outcome::turned_away},
    {kProvider, "main", "notification:show", Outcome::turned_away},
    {kProvider, "main", "window:is_visible", Outcome::turned_away},
    {kProvider, "main", "no_such_command", Outcome::turned_away},
    {kPlainHttp, "main", "set_unread_count", Outcome::turned_away},
    {kOtherPort, "main", "notify_desktop", Outcome::turned_away},
    {kSubdomain, "main", "app:name", Outcome::turned_away},
    {kOpaque, "main", "set_unread_count", Outcome::turned_away},
};

// Arguments every command of the table accepts.
constexpr std::string_view kArgs = R"({"count": 1, "title": "t", "body": "b"})";

TEST(Dispatcher, AdmitsByTheAttestedPageAndWindow) {
  for (const auto& c : kAdmission) {
    SCOPED_TRACE(std::string(c.page) + " in \"" + std::string(c.window) + "\" calls " +
                 std::string(c.command));
    // A new client for each row, so that neither window state nor log entries carry over from the
    // row before.
    Client client;
    client.main()->focused = false;
    const std::string answer = answer_of(client.call(c.command, kArgs, c.page, c.window));
    switch (c.outcome) {
    case Outcome::ran:
      // Checks only that the answer does not begin with the error prefix; rfind with position 0
      // matches at the start and nowhere else. What a command returns or does is left to other
      // tests.
      EXPECT_EQ(answer.rfind("error: ", 0), std::string::npos) << answer;
      break;
    case Outcome::not_allowed:
      EXPECT_EQ(answer, "error: command \"" + std::string(c.command) + "\" is not allowed");
      // The harness clears the log after start-up, so an empty log means that the refused call
      // reached the runtime with no request at all.
      EXPECT_EQ(client.take_log(), std::vector<std::string>{});
      break;
    case Outcome::not_found:
      EXPECT_EQ(answer, "error: command \"" + std::string(c.command) + "\" not found");
      EXPECT_EQ(client.take_log(), std::vector<std::string>{});
      break;
    case Outcome::turned_away:
      // Unlike the two answers above, this one does not name the command, so it is the same text
      // for known and unknown names.
      EXPECT_EQ(answer, "error: commands are not allowed from this page");
      EXPECT_EQ(client.take_log(), std::vector<std::string>{});
      break;
    }
  }
}

TEST(Dispatcher, ProductionPagesReadTheWindowAndTheApplication) {
  Client client;
  client.main()->maximized = true;
  // The size is reported in physical pixels: the window's 1280 by 860 at scale 2.0 gives 2560 by
  // 1720.
  client.main()->scale = 2.0;
  EXPECT_EQ(answer_of(client.call("window:is_maximized", "{}")), "true");
  EXPECT_EQ(answer_of(client.call("window:is_focused", "{}")), "true");
  EXPECT_EQ(answer_of(client.call("window:inner_size", "{}")), R"({"height":1720,"width":2560})");
  EXPECT_EQ(answer_of(client.call("app:name", "{}")), "\"Corvane\"");
  EXPECT_EQ(answer_of(client.call("app:identifier", "{}")),
            "\"" + std::string(config::kBuild.app_id) + "\"");
  // Reading leaves no trace in the log. Taking the log also empties it, so the check after the
  // toggle sees that request alone.
  EXPECT_EQ(client.take_log(), std::vector<std::string>{});

  EXPECT_EQ(answer_of(client.call("window:toggle_maximize", "{}")), "null");
  EXPECT_EQ(client.take_log(), std::vector<std::string>{"main.toggle_maximize"});
  // The window was set maximised at the top of the test, so one toggle restores it.
  EXPECT_FALSE(client.main()->maximized);
}

TEST(Dispatcher, AFailedQueryReachesThePageAsAnError) {
  Client client;
  // Refuses this one query by its log-style name, the window's label and then the operation. The
  // failure must come back as an error, not as a made-up false.
  client.rt->failing = {"main.is_visible"};
  EXPECT_FALSE(client.call("window:is_visible", "{}").ok());
}

struct OpenCase {
  std::string_view args;
  std::string_view opened; // what reaches the default handler; empty: refused
};

TEST(Dispatcher, PagesOpenOnlyMailTelephoneAndWebAddresses) {
  const OpenCase cases[] = {
      {R"j({"url": "mailto:someone@corvane.example"})j", "mailto:someone@corvane.example"},
      {R"j({"url": "tel:+441234567890"})j", "tel:+441234567890"},
      {R"j({"url": "http://example.com/a"})j", "http://example.com/a"},
      {R"j({"url": "https://example.com/a?b#c"})j", "https://example.com/a?b#c"},
      {R"j({"url": "HTTPS://Example.COM"})j", "https://example.com/"},
      {R"j({"url": "javascript:alert(1)"})j", ""},
      {R"j({"url": "JavaScript:alert(1)"})j", ""},
      {R"j({"url": "file:///etc/passwd"})j", ""},
      {R"j({"url": "data:text/html,<script>alert(1)</script>"})j", ""},
      {R"j({"url": "ftp://example.com/"})j", ""},
      {R"j({"url": "corvane://inbox"})j", ""},
      {R"j({"url": "vbscript:msgbox"})j", ""},
      {R"j({"url": "mailto"})j", ""},
      // Bad arguments: nothing to open.
      {R"j({"url": "not a url"})j", ""},
      {R"j({"url": 5})j", ""},
      {R"j({"url": null})j", ""},
      {R"j({"href": "https://example.com/"})j", ""},
      {R"j({})j", ""},
      {R"j([])j", ""},
      {R"j("https://example.com/")j", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Client client;
    const auto result = client.call("opener:open_url", c.args);
    // An empty expectation stands for a refusal: the call must fail and leave the log empty, so
    // nothing was handed to the default handler before the error.
    if (c.opened.empty()) {
      EXPECT_FALSE(result.ok());
      EXPECT_EQ(client.take_log(), std::vector<std::string>{});
    } else {
      EXPECT_EQ(answer_of(result), "null");
      // Compares the whole log, so a second request, or an address passed on in its unparsed form,
      // would fail the row.
      EXPECT_EQ(client.take_log(),
                std::vector<std::string>{"open_with_default_handler " + std::string(c.opened)});
    }
  }
}

TEST(Dispatcher, OnlyProductionPagesOfTheMainWindowOpenAddresses) {
  // These arguments would be accepted from a production page in the main window, so a refusal
  // below can come only from the caller. The first call has the wrong page in the right window,
  // the second the right page in the wrong window.
  constexpr std::string_view kUrl = R"({"url": "https://example.com/"})";
  Client client;
  EXPECT_FALSE(client.call("opener:open_url", kUrl, kProvider).ok());
  EXPECT_FALSE(client.call("opener:open_url", kUrl, kInbox, "popup-1").ok());
  // One look covers both calls, as the log gathers requests until it is taken.
  EXPECT_EQ(client.take_log(), std::vector<std::string>{});
}

} // namespace
} // namespace corvane::app::test
