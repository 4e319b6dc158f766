// Page commands from real pages in the real engine: admission by the engine-attested
// caller, strict arguments, the unread count and notifications on a real session bus.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "app/commands.hpp"
#include "app/setup.hpp"
#include "app/startup.hpp"
#include "bridge/errors.hpp"
#include "shell/builder.hpp"
#include "tests/support/e2e.hpp"
#include "tests/support/notification_server.hpp"
#include "tests/support/service.hpp"

namespace corvane::app {
namespace {

using test::pump_until;

// Runs the page script `call` and reports "resolved: <json>" or "rejected: <message>".
std::string outcome_of(WebKitWebView* view, const std::string& call) {
  auto r = test::run_js(view, "try { return 'resolved: ' + JSON.stringify(await " + call +
                                  "); } catch (e) { return 'rejected: ' + e.message; }");
  return r ? nlohmann::json::parse(*r).get<std::string>() : "no answer";
}

class BridgeE2E : public testing::Test {
protected:
  static void SetUpTestSuite() {
    service_ = new test::Service();
    ASSERT_TRUE(service_->ready());
    notifications_ = new test::NotificationServer();
    ASSERT_TRUE(notifications_->ready());

    client_ = test::GtkClient::start().release();
    ASSERT_NE(client_, nullptr);
    view_ = client_->view();
  }

  static void TearDownTestSuite() {
    delete notifications_;
    delete service_; // ends the service process
  }

  void open(const std::string& path, const char* title) {
    ASSERT_TRUE(client_->open(path, title)) << path;
  }

  std::shared_ptr<shell::Window> main() { return client_->main(); }

  static inline test::Service* service_;
  static inline test::NotificationServer* notifications_;
  static inline test::GtkClient* client_;
  static inline WebKitWebView* view_;
};

// The badge is composited onto the lower right quarter of every size of the icon.
bool icons_carry_badge(GtkWindow* window) {
  GList* icons = gtk_window_get_icon_list(window);
  bool all = icons != nullptr;
  for (GList* l = icons; l; l = l->next) {
    auto* icon = GDK_PIXBUF(l->data);
    const int w = gdk_pixbuf_get_width(icon), h = gdk_pixbuf_get_height(icon);
    const guchar* p = gdk_pixbuf_get_pixels(icon) + (h * 3 / 4) * gdk_pixbuf_get_rowstride(icon) +
                      (w * 3 / 4) * gdk_pixbuf_get_n_channels(icon);
    all = all && p[0] > 200 && p[1] < 80 && p[2] < 80; // the badge's red
  }
  g_list_free(icons); // the window keeps the icons
  return all;
}

TEST_F(BridgeE2E, AServicePageSetsTheUnreadCount) {
  open("/inbox", "inbox");
  GtkWindow* window = test::toplevel_titled("Corvane");
  ASSERT_TRUE(pump_until([&] { return gtk_window_get_icon(window) != nullptr; }, 5000));
  EXPECT_FALSE(icons_carry_badge(window));
  EXPECT_EQ(outcome_of(view_, "corvane.invoke('set_unread_count', {count: 7})"), "resolved: null");
  EXPECT_EQ(main()->title().value(), "(7) Corvane");
  EXPECT_TRUE(icons_carry_badge(test::toplevel_titled("(7) Corvane")));
  EXPECT_EQ(outcome_of(view_, "corvane.invoke('set_unread_count', {count: 0})"), "resolved: null");
  EXPECT_EQ(main()->title().value(), "Corvane");
  EXPECT_FALSE(icons_carry_badge(window));
}

TEST_F(BridgeE2E, BadArgumentsAreRejectedAndChangeNothing) {
  open("/inbox", "inbox");
  const char* bad[] = {"{count: -1}",   "{count: 4294967296}", "{count: 2.5}",
                       "{count: '3'}",  "{count: null}",       "{}",
                       "{count: true}", "{count: [3]}"};
  for (const char* args : bad) {
    auto outcome =
        outcome_of(view_, std::string("corvane.invoke('set_unread_count', ") + args + ")");
    EXPECT_EQ(outcome.rfind("rejected: ", 0), 0u) << args << " -> " << outcome;
    EXPECT_NE(outcome.find("count"), std::string::npos) << outcome;
  }
  // The written form counts: 3.0 and 3e0 are whole in value but not in form. The
  // page's own JSON.stringify writes neither, so they are sent as raw text.
  for (const char* args : {"{\"count\": 3.0}", "{\"count\": 3e0}"}) {
    auto r = test::run_js(view_, std::string("const r = await fetch(__corvaneEndpoint, "
                                             "{method: 'POST', body: JSON.stringify([["
                                             "'set_unread_count', '") +
                                     args + "']])}); return (await r.json())[0].error;");
    ASSERT_TRUE(r) << args;
    EXPECT_NE(r->find("count"), std::string::npos) << args << " -> " << *r;
  }
  EXPECT_EQ(main()->title().value(), "Corvane");
  EXPECT_EQ(
      outcome_of(view_, "corvane.invoke('notify_desktop', {title: 'x'})").rfind("rejected", 0), 0u);
}

TEST_F(BridgeE2E, ServicePagesMayQueryButNotDriveTheWindow) {
  open("/inbox", "inbox");
  EXPECT_EQ(outcome_of(view_, "corvane.invoke('window:is_visible')"), "resolved: true");
  EXPECT_EQ(outcome_of(view_, "corvane.invoke('app:name')"), "resolved: \"Corvane\"");
  for (const char* refused :
       {"window:hide", "window:close", "window:set_title", "updater:check", "no_such_command"}) {
    auto outcome = outcome_of(view_, std::string("corvane.invoke('") + refused + "')");
    EXPECT_NE(outcome.find("not allowed"), std::string::npos) << refused << " -> " << outcome;
  }
  EXPECT_TRUE(main()->is_visible().value());
}

TEST_F(BridgeE2E, NotificationsReachTheBusWhileTheWindowIsHidden) {
  open("/inbox", "inbox");
  ASSERT_TRUE(main()->hide().ok());
  const auto before = notifications_->shown().size();
  EXPECT_EQ(outcome_of(view_, "corvane.invoke('notify_desktop', {title: '  Hello\\n ', body: "
                              "'a\\tb ' + 'x'.repeat(600)})"),
            "resolved: null");
  ASSERT_TRUE(pump_until([&] { return notifications_->shown().size() == before + 1; }, 5000));
  const auto& shown = notifications_->shown().back();
  EXPECT_EQ(shown.summary, "Hello");
  EXPECT_EQ(shown.body, "ab " + std::string(497, 'x'));
  EXPECT_EQ(shown.app_name, "Corvane");

  EXPECT_EQ(test::run_js(view_, "new Notification('Standard', {body: 'from the page'}); "
                                "return Notification.permission;"),
            "\"granted\"");
  ASSERT_TRUE(pump_until([&] { return notifications_->shown().size() == before + 2; }, 5000));
  EXPECT_EQ(notifications_->shown().back().summary, "Standard");
  EXPECT_EQ(notifications_->shown().back().body, "from the page");
  ASSERT_TRUE(main()->show().ok());
}

TEST_F(BridgeE2E, AnIframeOfAnotherOriginCanCallNothing) {
  open("/frame", "frame");
  ASSERT_TRUE(pump_until([&] {
    return test::run_js(view_, "return outcomes.length;") == std::optional<std::string>("1");
  }));
  auto outcome = test::run_js(view_, "return outcomes[0].rejected || 'resolved';");
  ASSERT_TRUE(outcome);
  EXPECT_NE(outcome->find("not allowed"), std::string::npos) << *outcome;
  EXPECT_EQ(main()->title().value(), "Corvane");
}

TEST_F(BridgeE2E, APopUpCanCallNothing) {
  open("/inbox", "inbox");
  // A blank pop-up shares its opener's origin and web process, and so the bridge's
  // address; only its window tells it apart.
  auto outcome = test::run_js(view_, R"(
    const popup = window.open("about:blank");
    const r = await popup.fetch(__corvaneEndpoint, {
      method: "POST", body: JSON.stringify([["set_unread_count", '{"count": 5}']])});
    const text = await r.text();
    popup.close();
    return text;)");
  ASSERT_TRUE(outcome);
  EXPECT_NE(outcome->find("not allowed"), std::string::npos) << *outcome;
  EXPECT_EQ(main()->title().value(), "Corvane");
}

// Half of a surrogate pair, as String.prototype.slice leaves it, reads as U+FFFD in the
// arguments and in the command's name; the calls made beside it get their own answers.
TEST_F(BridgeE2E, ALoneSurrogateReadsAsAReplacementAndSinksNoNeighbour) {
  open("/inbox", "inbox");
  ASSERT_TRUE(main()->hide().ok());
  const auto before = notifications_->shown().size();
  auto outcomes = test::run_js(view_, R"(
    const cut = "\ud83d\ude00".slice(0, 1);
    const settled = await Promise.allSettled([
      corvane.invoke("notify_desktop", { title: "T" + cut, body: cut + "b" }),
      corvane.invoke("app:name"),
      corvane.invoke(cut),
      corvane.invoke("set_unread_count", { count: 2 }),
    ]);
    return settled.map((o) => o.status === "fulfilled" ? "ok " + JSON.stringify(o.value)
                                                        : "error " + o.reason.message);)");
  ASSERT_TRUE(outcomes);
  EXPECT_EQ(nlohmann::json::parse(*outcomes),
            nlohmann::json({"ok null", "ok \"Corvane\"",
                            "error command \"\xEF\xBF\xBD\" is not allowed", "ok null"}));
  ASSERT_TRUE(pump_until([&] { return notifications_->shown().size() == before + 1; }, 5000));
  EXPECT_EQ(notifications_->shown().back().summary, "T\xEF\xBF\xBD");
  EXPECT_EQ(notifications_->shown().back().body, "\xEF\xBF\xBD"
                                                 "b");
  EXPECT_EQ(main()->title().value(), "(2) Corvane");
  EXPECT_EQ(outcome_of(view_, "corvane.invoke('set_unread_count', {count: 0})"), "resolved: null");
  ASSERT_TRUE(main()->show().ok());
}

// The peak of this process's resident memory, in KiB, since the last reset.
long peak_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// The engine copies a request's whole body into this process before the scheme's
// handler sees the request, so a frame that may call nothing must not get a request
// out at all. Each frame here sends a body far past the size limit to the bridge's
// scheme itself (by fetch, XMLHttpRequest, a worker's fetch and, from a frame with an
// address, a redirect of its own that keeps the body), and calls through the bridge
// script: every request fails inside the frame, the calls are refused there, and this
// process's memory never holds a body.
TEST_F(BridgeE2E, FramesThatMayCallNothingCannotSendABodyHere) {
  open("/inbox", "inbox");
  constexpr int kMiB = 64;
  const std::string sends = R"(
    const ipc = "corvane-ipc://localhost/", big = "[".repeat()" +
                            std::to_string(kMiB) + R"( << 20);
    const failed = () => "network error";
    Promise.all([
      fetch(ipc, { method: "POST", body: "not a batch" }).then((r) => r.text(), failed),
      fetch(ipc, { method: "POST", body: big }).then((r) => r.text(), failed),
      new Promise((resolve) => {
        const x = new XMLHttpRequest();
        x.open("POST", ipc);
        x.onload = () => resolve(x.responseText);
        x.onerror = () => resolve(failed());
        x.send(big);
      }),
      new Promise((resolve) => {
        const source = `onmessage = (e) => fetch("${ipc}", { method: "POST", body: e.data })
          .then((r) => r.text(), () => "network error").then((t) => postMessage(t));`;
        const w = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
        w.onmessage = (e) => resolve(e.data);
        w.onerror = () => resolve("no worker");
        w.postMessage(big);
      }),
      location.protocol !== "https:" ? "network error" :
        fetch("/redirect?status=307&to=" + encodeURIComponent(ipc),
              { method: "POST", body: big }).then((r) => r.text(), failed),
      corvane.invoke("app:name", { big }).then((v) => "resolved " + v, (e) => e.message),
    ]).then((r) => parent.postMessage(r, "*"));)";
  g_autofree char* page =
      g_uri_escape_string(("<script>" + sends + "</script>").c_str(), nullptr, FALSE);
  struct Frame {
    const char* kind;
    std::string attributes;
    const char* worker; // the engine starts no worker from a blob: in a data: frame
  };
  const Frame frames[] = {
      {"another origin", "src='" + test::Service::other_origin() + "/echo?html=" + page + "'",
       "network error"},
      {"sandboxed", "sandbox='allow-scripts' srcdoc='<script>" + sends + "</script>'",
       "network error"},
      {"data:", std::string("src='data:text/html,") + page + "'", "no worker"},
  };
  const std::string refused(bridge::kCallerNotAllowedText);
  for (const auto& frame : frames) {
    ASSERT_TRUE(test::run_js(
        view_, "window.frameHtml = " +
                   nlohmann::json("<iframe " + frame.attributes + "></iframe>").dump() +
                   "; return true;"));
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak
    const long before = peak_kib();
    auto answers = test::run_js(view_, R"(
      const answered = new Promise((r) => addEventListener("message", (e) => r(e.data),
                                                           {once: true}));
      document.body.insertAdjacentHTML("beforeend", frameHtml);
      return await answered;)");
    ASSERT_TRUE(answers) << frame.kind;
    EXPECT_EQ(nlohmann::json::parse(*answers),
              nlohmann::json({"network error", "network error", "network error", frame.worker,
                              "network error", refused}))
        << frame.kind;
    EXPECT_LT(peak_kib() - before, kMiB * 1024 / 2) << frame.kind << ": KiB more at the peak";
  }
  EXPECT_EQ(main()->title().value(), "Corvane");
}

// Services keep what their users wrote in sandboxed frames on their own address. Such
// a frame (the sandbox attribute, or a document served with a sandbox policy) has an
// opaque origin: it gets no address that reaches this process, so it has none to hand
// to a frame of another origin, whose requests with what it was handed never bring a
// body here.
TEST_F(BridgeE2E, SandboxedFramesAtTheServicesAddressGetNoBridgeAddress) {
  open("/inbox", "inbox");
  constexpr int kMiB = 64;
  const std::string tell = "<script>corvane.invoke('set_unread_count', {count: 9}).then(() => "
                           "'resolved', (e) => e.message).then((answer) => parent.postMessage("
                           "{address: window.__corvaneEndpoint, answer}, '*'));</script>";
  const std::string sends = "<script>onmessage = (e) => fetch(e.data, {method: 'POST', body: "
                            "'['.repeat(" +
                            std::to_string(kMiB) +
                            " << 20)}).then((r) => r.text(), () => 'network error')"
                            ".then((t) => parent.postMessage({sent: t}, '*'));"
                            "parent.postMessage({ready: true}, '*');</script>";
  auto escaped = [](const std::string& text) {
    g_autofree char* e = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    return std::string(e);
  };
  const struct {
    const char* kind;
    std::string attributes;
  } frames[] = {
      {"sandbox attribute", "sandbox='allow-scripts' src='/echo?html=" + escaped(tell) + "'"},
      {"sandbox policy",
       "src='/echo?csp=" + escaped("sandbox allow-scripts") + "&html=" + escaped(tell) + "'"},
  };
  const std::string other = "<iframe src='" + test::Service::other_origin() +
                            "/echo?html=" + escaped(sends) + "'></iframe>";
  for (const auto& frame : frames) {
    ASSERT_TRUE(test::run_js(
        view_, "window.frameHtml = " +
                   nlohmann::json("<iframe " + frame.attributes + "></iframe>" + other).dump() +
                   "; return true;"));
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak
    const long before = peak_kib();
    auto told = test::run_js(view_, R"(
      const message = (key) => new Promise((r) => {
        const on = (e) => { if (e.data && key in e.data) { removeEventListener("message", on);
                                                           r(e.data); } };
        addEventListener("message", on);
      });
      const told = message("address"), ready = message("ready");
      document.body.insertAdjacentHTML("beforeend", frameHtml);
      const frames = document.querySelectorAll("iframe");
      const { address, answer } = await told;
      await ready;
      const sent = message("sent");
      frames[frames.length - 1].contentWindow.postMessage(address, "*");
      await sent;
      for (const f of frames) f.remove();
      return { address, answer };)");
    ASSERT_TRUE(told) << frame.kind;
    const auto outcome = nlohmann::json::parse(*told);
    EXPECT_EQ(outcome["address"].get<std::string>().rfind("data:", 0), 0u)
        << frame.kind << ": " << outcome["address"];
    EXPECT_EQ(outcome["answer"], std::string(bridge::kCallerNotAllowedText)) << frame.kind;
    EXPECT_LT(peak_kib() - before, kMiB * 1024 / 2) << frame.kind << ": KiB more at the peak";
  }
  EXPECT_EQ(main()->title().value(), "Corvane");
}

// A srcdoc or blob: frame that the service's page made has the page's origin: it
// calls by itself, as the page would.
TEST_F(BridgeE2E, FramesThePageMadeItselfMayCall) {
  open("/inbox", "inbox");
  auto outcome = test::run_js(view_, R"(
    const html = "<script>corvane.invoke('app:name').then((v) => 'resolved ' + v, " +
                 "(e) => e.message).then((t) => parent.postMessage(t, '*'))</scr" + "ipt>";
    const answers = [];
    for (const make of [(f) => { f.srcdoc = html; },
                        (f) => { f.src = URL.createObjectURL(new Blob([html],
                                                                      {type: "text/html"})); }]) {
      const answered = new Promise((r) => addEventListener("message", (e) => r(e.data),
                                                           {once: true}));
      const f = document.createElement("iframe");
      make(f);
      document.body.append(f);
      answers.push(await answered);
      f.remove();
    }
    return answers;)");
  ASSERT_TRUE(outcome);
  EXPECT_EQ(nlohmann::json::parse(*outcome),
            nlohmann::json({"resolved Corvane", "resolved Corvane"}));
}

// No reader walks JSON deeper than 64 levels: a batch nested deeper is refused whole,
// arguments nested deeper are refused for their call alone.
TEST_F(BridgeE2E, TextsNestedPastSixtyFourLevelsAreRefused) {
  open("/inbox", "inbox");
  auto batch = test::run_js(view_, R"(
    const deep = "[".repeat(100) + "]".repeat(100);
    return await fetch(__corvaneEndpoint, {
      method: "POST", body: '[["app:name", "{}"], ' + deep + ']' })
      .then((r) => r.text(), (e) => "network error");)");
  EXPECT_EQ(batch, "\"network error\"");
  const auto deep_args = outcome_of(
      view_, "corvane.invoke('set_unread_count', {count: 5, x: JSON.parse('['.repeat(100) + "
             "']'.repeat(100))})");
  EXPECT_NE(deep_args.find("rejected: "), std::string::npos) << deep_args;
  EXPECT_NE(deep_args.find("deeper than 64"), std::string::npos) << deep_args;
  EXPECT_EQ(main()->title().value(), "Corvane");
}

// The page's own Notification texts reach the desktop as given, but bounded.
TEST_F(BridgeE2E, StandardNotificationTextsAreBounded) {
  open("/inbox", "inbox");
  const auto before = notifications_->shown().size();
  ASSERT_TRUE(test::run_js(view_, "new Notification('t'.repeat(2000), {body: 'b'.repeat(70000)});"
                                  "return true;"));
  ASSERT_TRUE(pump_until([&] { return notifications_->shown().size() == before + 1; }, 5000));
  EXPECT_EQ(notifications_->shown().back().summary, std::string(1024, 't'));
  EXPECT_EQ(notifications_->shown().back().body, std::string(65536, 'b'));
}

// A page that replaces, after the bridge script has run, everything the script used
// to use cannot see, reroute or forge its calls: each is sent and answered as asked,
// and none of the replacements is ever called.
TEST_F(BridgeE2E, APageThatReplacesTheIntrinsicsCannotTouchItsCalls) {
  open("/inbox", "inbox");
  // Run as a task of its own, once the test's call into the page has returned.
  ASSERT_TRUE(test::run_js(view_, R"(setTimeout(() => {
    const define = Object.defineProperty, describe = Object.getOwnPropertyDescriptor;
    const apply = Reflect.apply, then = Promise.prototype.then, RealPromise = Promise;
    const S = String, hits = Object.create(null), results = Object.create(null);
    const saved = Object.create(null);
    let count = 0;
    const trap = (name) => function () { hits[name] = true; throw new TypeError(name); };
    const replace = (object, key, descriptor) => {
      saved[count++] = [object, key, describe(object, key)];
      define(object, key, { __proto__: null, configurable: true, ...descriptor });
    };
    const value = (object, key) => replace(object, key, { __proto__: null, writable: true,
                                                          value: trap(S(key)) });
    for (const [object, key] of [
           [JSON, "stringify"], [JSON, "parse"], [Array.prototype, "map"],
           [Array.prototype, "push"], [Array.prototype, "forEach"], [Array.prototype, "splice"],
           [Response.prototype, "json"], [Response.prototype, "text"], [window, "fetch"],
           [window, "queueMicrotask"], [Function.prototype, "bind"],
           [Function.prototype, "call"], [Function.prototype, "apply"],
           [Promise.prototype, "then"], [Promise.prototype, "catch"],
           [window, "Promise"], [window, "Error"], [window, "String"], [Object, "freeze"],
           [Object, "defineProperty"], [Array.prototype, "toJSON"]])
      value(object, key);
    for (const [object, key] of [[Array.prototype, "0"], [Array.prototype, "1"],
                                 [Object.prototype, "headers"], [Object.prototype, "signal"],
                                 [Object.prototype, "get"], [Array.prototype, "then"],
                                 [Promise.prototype, "constructor"], [Promise, Symbol.species]])
      replace(object, key, { __proto__: null, get: trap("get " + S(key)),
                             set: trap("set " + S(key)) });
    replace(Object.prototype, "ok", { __proto__: null, writable: true, value: "forged" });
    // Everything is put back once the last answer is in, before the page is read.
    const restore = () => {
      for (let i = count - 1; i >= 0; --i) {
        const [object, key, descriptor] = saved[i];
        if (descriptor) define(object, key, { __proto__: null, ...descriptor });
        else delete object[key];
      }
      window.seen = { hits: Object.keys(hits).join(","), ...results };
      document.title = "seen";
    };
    let left = 3;
    const note = (name) => [(v) => { results[name] = "ok " + v; if (--left === 0) restore(); },
                            (e) => { results[name] = "error " + e.message; if (--left === 0) restore(); }];
    apply(then, corvane.invoke("app:name"), note("name"));
    apply(then, corvane.invoke("set_unread_count", { count: 4 }), note("count"));
    apply(then, corvane.invoke("window:hide"), note("hide"));
    // A call that is never answered must not leave the page broken for the next test.
    setTimeout(() => { if (left > 0) restore(); }, 3000);
  }); return true;)"));
  // Watched from outside the page: the test's own scripts would run into the traps.
  ASSERT_TRUE(pump_until([&] { return test::page_loaded(view_, "seen"); }, 5000));
  auto outcome = test::run_js(view_, "return window.seen;");
  ASSERT_TRUE(outcome);
  const auto seen = nlohmann::json::parse(*outcome);
  EXPECT_EQ(seen["hits"], "");
  EXPECT_EQ(seen["name"], "ok Corvane");
  EXPECT_EQ(seen["count"], "ok null");
  EXPECT_EQ(seen["hide"], "error command \"window:hide\" is not allowed");
  EXPECT_EQ(main()->title().value(), "(4) Corvane");
  EXPECT_EQ(outcome_of(view_, "corvane.invoke('set_unread_count', {count: 0})"), "resolved: null");
}

// The offline page is served at the asset origin; a page there is a built-in page,
// which may call the client's own commands but nothing the permission set grants
// only to the main window.
TEST_F(BridgeE2E, TheAssetOriginServesTheBuiltInPage) {
  auto allow = [](const url::Url&) { return true; };
  shell::WindowOptions options{.label = "assets",
                               .url = *url::Url::parse("corvane-asset://localhost/index.html"),
                               .title = "Assets",
                               .inner_size = {420, 600},
                               .min_inner_size = {},
                               .resizable = true,
                               .on_navigation = allow,
                               .on_new_window = allow,
                               .top_frame_filters = {},
                               .on_quit_key = {}};
  auto window = client_->app().create_window(options);
  ASSERT_TRUE(window.ok());
  WebKitWebView* view = test::view_of(test::toplevel_titled("Assets"));
  ASSERT_TRUE(pump_until([&] { return test::page_loaded(view, "Corvane"); }));
  EXPECT_EQ(outcome_of(view, "corvane.invoke('set_unread_count', {count: 3})"), "resolved: null");
  EXPECT_EQ(window.value()->title().value(), "(3) Corvane");
  EXPECT_NE(outcome_of(view, "corvane.invoke('window:is_visible')").find("not allowed"),
            std::string::npos);
  EXPECT_EQ(main()->title().value(), "Corvane");
  gtk_widget_destroy(GTK_WIDGET(test::toplevel_titled("(3) Corvane")));
}

} // namespace
} // namespace corvane::app
