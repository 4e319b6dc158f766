/*
 * Exercises the gate that decides whether a page in a given window may call a command. One table
 * of page, window and command is run through admit, then reused to hold admits_caller to the same
 * verdicts. Further tests cover in_scope, which judges the target of an operation, the origins
 * that Gate::create refuses, and the grant table itself. Tests that need a working gate get it
 * from make_gate, and the URLs in the tables go through parsed.
 */
#include "bridge/admission.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "bridge/permissions.hpp"
#include "gate_fixture.hpp"

namespace corvane::bridge {
namespace {

constexpr auto allowed = Admission::allowed;
constexpr auto not_allowed = Admission::not_allowed;
// Means that the caller passed the permission check but nothing answers to the name. The
// production page in "main" gets it for window_state:save, which is granted but not offered; from
// popup-1 the same call is not_allowed, because permission is settled first.
constexpr auto not_found = Admission::not_found;

struct CallCase {
  std::string_view page;
  // Compared exactly: "Main" gets none of the grants of "main".
  std::string_view window;
  // Also compared exactly, so a different case or a trailing space makes it another, ungranted
  // name.
  std::string_view command;
  Admission expected;
};

// Carries a path, a query and a fragment to show that only the origin counts. An upper-case host
// or an explicit :443 is still the same origin, while :8443 or plain http is not.
constexpr std::string_view kProdPage = "https://app.corvane.example/inbox?tab=2#latest";
constexpr std::string_view kBuiltIn = "corvane-asset://localhost/index.html";

// The rows serve twice: as calls with an expected verdict, and as the pool of callers and commands
// for the admits_caller test. A caller that should be let through therefore needs at least one
// command somewhere in the table that it is not refused; for a built-in page in popup-1 that is
// set_unread_count.
constexpr CallCase kCalls[] = {
    // Production pages in the main window: the grants, and only those.
    {kProdPage, "main", "set_unread_count", allowed},
    {kProdPage, "main", "notify_desktop", allowed},
    {"https://app.corvane.example/", "main", "set_unread_count", allowed},
    {"https://APP.corvane.example:443/a", "main", "set_unread_count", allowed},
    {kProdPage, "main", "window:is_focused", allowed},
    {kProdPage, "main", "window:is_maximized", allowed},
    {kProdPage, "main", "window:inner_size", allowed},
    {kProdPage, "main", "window:toggle_maximize", allowed},
    {kProdPage, "main", "app:version", allowed},
    {kProdPage, "main", "notification:request_permission", allowed},
    {kProdPage, "main", "opener:open_url", allowed},
    {kProdPage, "main", "window:hide", not_allowed},
    {kProdPage, "main", "window:close", not_allowed},
    {kProdPage, "main", "window:set_position", not_allowed},
    {kProdPage, "main", "window:set_title", not_allowed},
    {kProdPage, "main", "window:create", not_allowed},
    {kProdPage, "main", "updater:check", not_allowed},
    {kProdPage, "main", "deep_link:register", not_allowed},
    {kProdPage, "main", "window_state:save", not_found},
    {kProdPage, "main", "notification:batch", not_found},
    {kProdPage, "main", "frobnicate", not_allowed},
    {kProdPage, "main", "", not_allowed},
    {kProdPage, "main", "Set_Unread_Count", not_allowed},
    {kProdPage, "main", "set_unread_count ", not_allowed},
    // Other origins in the main window, the production host's look-alikes included.
    {"http://app.corvane.example/inbox", "main", "set_unread_count", not_allowed},
    {"https://app.corvane.example:8443/inbox", "main", "set_unread_count", not_allowed},
    {"https://www.app.corvane.example/", "main", "set_unread_count", not_allowed},
    {"https://app.corvane.example.evil.example/", "main", "notify_desktop", not_allowed},
    {"https://accounts.google.com/signin", "main", "set_unread_count", not_allowed},
    {"https://accounts.google.com/signin", "main", "window:is_focused", not_allowed},
    {"https://accounts.google.com/signin", "main", "window_state:save", not_allowed},
    {"https://accounts.google.com/signin", "main", "frobnicate", not_allowed},
    {"data:text/html,<p>x</p>", "main", "set_unread_count", not_allowed},
    {"corvane-asset://localhost:8080/index.html", "main", "set_unread_count", not_allowed},
    {"corvane-asset://other/index.html", "main", "set_unread_count", not_allowed},
    {"other-asset://localhost/index.html", "main", "set_unread_count", not_allowed},
    // A pop-up window gets nothing, even with a production page in it.
    {kProdPage, "popup-1", "set_unread_count", not_allowed},
    {kProdPage, "popup-1", "window:is_focused", not_allowed},
    {kProdPage, "popup-1", "window_state:save", not_allowed},
    {kProdPage, "popup-1", "frobnicate", not_allowed},
    {kProdPage, "Main", "set_unread_count", not_allowed},
    // Built-in pages: the client's own commands without a grant, the rest by grant.
    {kBuiltIn, "main", "set_unread_count", allowed},
    {kBuiltIn, "main", "notify_desktop", allowed},
    {kBuiltIn, "main", "app:version", allowed},
    {kBuiltIn, "main", "window:hide", not_allowed},
    {kBuiltIn, "main", "window_state:save", not_found},
    {kBuiltIn, "main", "frobnicate", not_found},
    {kBuiltIn, "popup-1", "set_unread_count", allowed},
    {kBuiltIn, "popup-1", "app:version", not_allowed},
    {kBuiltIn, "popup-1", "frobnicate", not_found},
};

TEST(Admit, FollowsThePermissionSet) {
  const Gate gate = make_gate();
  for (const CallCase& c : kCalls) {
    // parsed() records a test failure for text that is not a URL, so a mistyped row cannot pass as
    // an ordinary refusal.
    const url::Url page = parsed(c.page);
    EXPECT_EQ(gate.admit({page, c.window}, c.command), c.expected)
        << c.page << " in " << c.window << " calls " << c.command;
  }
}

// A caller that admits_caller() turns away would have been refused every command,
// and one it lets through is allowed at least one.
TEST(Admit, ACallerTurnedAwayWouldBeRefusedEverything) {
  const Gate gate = make_gate();
  for (const CallCase& c : kCalls) {
    const url::Url page = parsed(c.page);
    const Caller caller{page, c.window};
    bool any = false;
    // Tries this row's caller with the commands of the whole table until one gets through. A
    // not_found counts as getting through, since the caller was not turned away for lack of
    // permission. For the production page in popup-1 nothing gets through, so admits_caller must
    // be false.
    for (const CallCase& other : kCalls)
      any = any || gate.admit(caller, other.command) != not_allowed;
    EXPECT_EQ(gate.admits_caller(caller), any) << c.page << " in " << c.window;
  }
}

TEST(Admit, OpeningIsScopedToWebMailAndPhoneAddresses) {
  const Gate gate = make_gate();
  struct Case {
    std::string_view target;
    bool in_scope;
  };
  constexpr Case kTargets[] = {
      {"https://example.org/a?b=1", true},
      {"http://example.org/", true},
      // A URL pattern that names no port stands for the default port only.
      {"http://example.org:8080/", false},
      {"mailto:someone@example.org?subject=Hi", true},
      {"tel:+15551234567", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,x", false},
      {"ftp://example.org/", false},
      {"corvane://chat", false},
      {"smb://host/share", false},
  };
  for (const Case& c : kTargets) {
    // No page or window is passed: in_scope judges only the operation and its target, while who
    // may call is the question for admit.
    EXPECT_EQ(gate.in_scope("opener:open_url", parsed(c.target)), c.in_scope) << c.target;
  }
  // A file URL is refused as a target of opener:open_url above, so accepting it for app:name shows
  // that a grant without a scope places no limit on the target. Without a grant there is no scope
  // to fall in, and the answer is false.
  const url::Url anywhere = parsed("file:///tmp/x");
  EXPECT_TRUE(gate.in_scope("app:name", anywhere)) << "a grant without a scope";
  EXPECT_FALSE(gate.in_scope("window:hide", anywhere)) << "offered, never granted";
  EXPECT_FALSE(gate.in_scope("frobnicate", anywhere));
}

TEST(Admit, RefusesOriginsItCannotCompare) {
  const url::Url production = parsed(kProduction);
  // The first argument has to parse as a URL before an origin can be taken from it.
  EXPECT_FALSE(Gate::create("not a url", production, kOffered).ok());
  // A scheme with no host after it gives no origin to match pages against.
  EXPECT_FALSE(Gate::create("corvane-asset:index.html", production, kOffered).ok());
  // The production URL is held to the same rule: a data: URL has an opaque origin, which equals no
  // other.
  EXPECT_FALSE(Gate::create(kAssetOrigin, parsed("data:text/plain,x"), kOffered).ok());
}

// The table must read like the grants it stands for: each operation once, the
// client's own commands in it, and none of the operations that are never granted.
TEST(Permissions, TableIsWellFormed) {
  // Filled while looking for duplicates, since insert reports false for a name already present,
  // and then used for the lookups below.
  std::set<std::string_view> seen;
  for (const GrantGroup& group : grant_groups()) {
    EXPECT_FALSE(group.grants.empty()) << group.title;
    for (const Grant& grant : group.grants) {
      EXPECT_TRUE(seen.insert(grant.operation).second) << grant.operation << " twice";
    }
  }
  // Pins the number of groups, so adding or removing one fails here until this number is changed
  // too.
  EXPECT_EQ(grant_groups().size(), 13u);
  // The client's own commands need an entry for the production page's sake; built-in pages may
  // call them without a grant.
  for (std::string_view name : {"set_unread_count", "notify_desktop", "opener:open_url",
                                "window:toggle_maximize", "notification:show"}) {
    EXPECT_EQ(seen.count(name), 1u) << name;
  }
  // Absence from the table is what keeps these from pages: even a built-in page in "main" is
  // refused window:hide, although the shell offers it.
  for (std::string_view name :
       {"window:hide", "window:show", "window:close", "window:minimize", "window:set_title",
        "window:set_position", "window:set_size", "window:create", "webview:create",
        "updater:check", "deep_link:register", "single_instance:hand_over"}) {
    EXPECT_EQ(seen.count(name), 0u) << name << " must never be granted";
  }
}

} // namespace
} // namespace corvane::bridge
