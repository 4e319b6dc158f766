// Navigation policy in the real engine: what stays in the main window, what goes to
// the default programs (a recorder registered in private XDG folders), what opens a
// pop-up and what opens nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/commands.hpp"
#include "app/setup.hpp"
#include "app/startup.hpp"
#include "shell/builder.hpp"
#include "tests/support/e2e.hpp"
#include "tests/support/service.hpp"

namespace corvane::app {
namespace {

namespace fs = std::filesystem;
using test::pump_for;
using test::pump_until;

std::string origin() {
  return test::Service::origin();
}
std::string other() {
  return test::Service::other_origin();
}

// Registers the recorder as the default program for the schemes pages hand on.
void register_recorder(const fs::path& record) {
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(data && config) << "run under scripts/e2e-env";
  fs::create_directories(fs::path(data) / "applications");
  std::ofstream(fs::path(data) / "applications" / "test-recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test Recorder\nExec=" << CORVANE_RECORDER
      << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;"
         "x-scheme-handler/mailto;x-scheme-handler/tel;\n";
  std::ofstream list(fs::path(config) / "mimeapps.list");
  list << "[Default Applications]\n";
  for (const char* scheme : {"https", "http", "mailto", "tel"})
    list << "x-scheme-handler/" << scheme << "=test-recorder.desktop\n";
  setenv("CORVANE_TEST_RECORD", record.c_str(), 1);
}

// A primary-button press and release at (x, y) of the view, delivered as the display
// delivers input, so that the page sees a click the user made.
void click_at(WebKitWebView* view, double x, double y) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(window));
  for (GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    if (type == GDK_MOTION_NOTIFY) {
      event->motion.window = GDK_WINDOW(g_object_ref(window));
      event->motion.time = GDK_CURRENT_TIME;
      event->motion.x = x;
      event->motion.y = y;
    } else {
      event->button.window = GDK_WINDOW(g_object_ref(window));
      event->button.time = GDK_CURRENT_TIME;
      event->button.x = x;
      event->button.y = y;
      event->button.button = 1;
    }
    gdk_event_set_device(event, gdk_seat_get_pointer(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
    test::pump_for(50);
  }
}

// `text` as a JavaScript string literal.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

int visible_toplevels() {
  GList* all = gtk_window_list_toplevels();
  int n = 0;
  for (GList* l = all; l; l = l->next)
    n += gtk_widget_get_visible(GTK_WIDGET(l->data));
  g_list_free(all);
  return n;
}

// The addresses of every navigation the engine has asked a view's handlers about.
// The hook runs as the question is asked, before any handler, so that it sees the
// ones a handler ends the emission for; by the time the loop runs again the window's
// handler has decided.
std::set<std::string>& asked() {
  static std::set<std::string> uris;
  return uris;
}

gboolean on_decide_policy(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 3) return TRUE;
  const auto type = static_cast<WebKitPolicyDecisionType>(g_value_get_enum(&values[2]));
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return TRUE;
  auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1]));
  auto* action = webkit_navigation_policy_decision_get_navigation_action(decision);
  asked().insert(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  return TRUE; // stays installed
}

// The window has decided on a navigation to each of `uris`.
bool decided(std::initializer_list<std::string> uris) {
  return pump_until([&] {
    for (const auto& uri : uris)
      if (!asked().count(uri)) return false;
    return true;
  });
}

// Counts, in window.framesLoaded, the page's frames whose documents have loaded: a
// frame's load event does not bubble, but the document sees it on its way down (the
// window never sees an element's load event).
void count_frame_loads(WebKitWebView* view) {
  ASSERT_TRUE(test::run_js(view,
                           "window.framesLoaded = 0; document.addEventListener('load', (e) => {"
                           "if (e.target instanceof HTMLIFrameElement) "
                           "++window.framesLoaded; }, true); return true;"));
}

bool frames_loaded(WebKitWebView* view, int n) {
  return pump_until([&] {
    return test::run_js(view, "return window.framesLoaded;") ==
           std::optional<std::string>(std::to_string(n));
  });
}

class NavigationE2E : public testing::Test {
protected:
  static void SetUpTestSuite() {
    record_ = fs::temp_directory_path() / ("corvane-record-" + std::to_string(getpid()));
    register_recorder(record_);
    service_ = new test::Service();
    ASSERT_TRUE(service_->ready());
    client_ = test::GtkClient::start().release();
    ASSERT_NE(client_, nullptr);
    view_ = client_->view();
    g_signal_add_emission_hook(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW), 0,
                               on_decide_policy, nullptr, nullptr);
  }

  static void TearDownTestSuite() {
    delete service_;
    fs::remove(record_);
  }

  void SetUp() override {
    fs::remove(record_);
    open("/links", "links");
    toplevels_ = visible_toplevels();
  }

  void open(const std::string& path, const char* title) {
    ASSERT_TRUE(client_->open(path, title)) << path;
  }

  static std::vector<std::string> recorded() {
    std::vector<std::string> lines;
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  // Waits for the recorder to have been started `n` times.
  static bool recorded_count(std::size_t n) {
    return pump_until([&] { return recorded().size() >= n; }, 10000) && recorded().size() == n;
  }

  // Adds a link to the page and clicks it; `init` is the MouseEvent's options.
  void click(const std::string& href, const std::string& target = "",
             const std::string& init = "{}") {
    ASSERT_TRUE(
        test::run_js(view_, "const a = document.createElement('a'); a.href = " + js(href) +
                                (target.empty() ? "" : "; a.target = " + js(target)) +
                                "; a.textContent = 'x'; document.body.append(a);"
                                "const o = Object.assign({bubbles: true, cancelable: true, "
                                "button: 0}, " +
                                init +
                                ");"
                                "a.dispatchEvent(new MouseEvent('click', o)); return true;"));
  }

  static std::string js(const std::string& s) { return quoted(s); }

  std::string uri() const { return webkit_web_view_get_uri(view_); }
  bool stays_on_links() {
    pump_for(400);
    return uri() == origin() + "/links" && test::page_loaded(view_, "links");
  }

  int toplevels_ = 0;
  static inline fs::path record_;
  static inline test::Service* service_;
  static inline test::GtkClient* client_;
  static inline WebKitWebView* view_;
};

TEST_F(NavigationE2E, AServiceLinkLoadsInTheWindow) {
  click(origin() + "/chat");
  EXPECT_TRUE(pump_until([&] { return test::page_loaded(view_, "chat"); }));
  EXPECT_TRUE(recorded_count(0));
}

TEST_F(NavigationE2E, OtherSitesAndMailGoToTheDefaultProgramAndSendNothing) {
  click(other() + "/chat");
  ASSERT_TRUE(recorded_count(1));
  EXPECT_EQ(recorded()[0], other() + "/chat");
  click("mailto:someone@example.org");
  ASSERT_TRUE(recorded_count(2));
  EXPECT_EQ(recorded()[1], "mailto:someone@example.org");
  EXPECT_TRUE(stays_on_links());
  for (const auto& line : service_->requests())
    EXPECT_NE(line, "@127.0.0.1:" + std::to_string(CORVANE_DEMO_PORT) + " GET /chat")
        << "the other origin was requested from the main window";
}

TEST_F(NavigationE2E, BlankTargetsAndModifiedClicksAreHandedOff) {
  click("https://www.example.org/a?b=1", "_blank");
  ASSERT_TRUE(recorded_count(1));
  EXPECT_EQ(recorded()[0], "https://www.example.org/a?b=1");
  click("http://www.example.org/", "", "{ctrlKey: true}");
  click("tel:+15555550123", "", "{shiftKey: true}");
  ASSERT_TRUE(recorded_count(3));
  EXPECT_EQ(recorded()[1], "http://www.example.org/");
  EXPECT_EQ(recorded()[2], "tel:+15555550123");
  EXPECT_EQ(visible_toplevels(), toplevels_);
}

// Opening is granted for "https://*", which in URL Pattern terms is the default port
// only. The hand-off leaves a link with another port to the web view, so that the
// click still opens: another site's in the default browser, and this build's own
// origin (which carries a port) in the main window.
TEST_F(NavigationE2E, BlankTargetsTheBridgeWouldRefuseStillOpen) {
  click("https://www.example.org:8443/a", "_blank");
  ASSERT_TRUE(recorded_count(1));
  EXPECT_EQ(recorded()[0], "https://www.example.org:8443/a");
  click(origin() + "/inbox", "_blank");
  EXPECT_TRUE(pump_until([&] { return test::page_loaded(view_, "inbox"); }));
  EXPECT_EQ(uri(), origin() + "/inbox");
  EXPECT_TRUE(recorded_count(1));
  EXPECT_EQ(visible_toplevels(), toplevels_);
}

// A frame of another origin may not call the bridge, so the hand-off leaves its
// clicks to the web view, which opens another site's page in the default browser. The
// click is the user's own: a button press and release on the frame's link.
TEST_F(NavigationE2E, ABlankLinkInAFrameOfAnotherOriginStillOpens) {
  ASSERT_TRUE(test::run_js(
      view_, "const f = document.createElement('iframe');"
             "f.style = 'position: fixed; left: 0; top: 0; width: 300px; height: 200px; border: 0';"
             "f.src = 'data:text/html,<body style=\"margin: 0\"><a target=\"_blank\" "
             "href=\"https://www.example.org/framed\" style=\"display: block; height: 200px\">"
             "x</a><script>onload = () => parent.postMessage(\"ready\", \"*\")</script>';"
             "const ready = new Promise((r) => addEventListener('message', r, {once: true}));"
             "document.body.append(f); await ready; return true;"));
  click_at(view_, 100, 100);
  ASSERT_TRUE(recorded_count(1));
  EXPECT_EQ(recorded()[0], "https://www.example.org/framed");
  EXPECT_TRUE(stays_on_links());
  EXPECT_EQ(visible_toplevels(), toplevels_);
}

// With Alt or Meta held the hand-off lets the click through: the web view asks for a
// new window, and a service page asked for in a new window loads in the main one.
TEST_F(NavigationE2E, AltAndMetaClicksAreLeftToTheWebView) {
  for (const char* init : {"{altKey: true}", "{metaKey: true}"}) {
    open("/links", "links");
    click(origin() + "/chat", "_blank", init);
    EXPECT_TRUE(pump_until([&] { return test::page_loaded(view_, "chat"); })) << init;
  }
  EXPECT_EQ(visible_toplevels(), toplevels_);
  EXPECT_TRUE(recorded_count(0));
}

TEST_F(NavigationE2E, APlainTelClickIsCancelled) {
  click("tel:+15555550123");
  EXPECT_TRUE(stays_on_links());
  EXPECT_TRUE(recorded_count(0));
}

TEST_F(NavigationE2E, ScriptOpenedWindows) {
  // A service page asked for in a new window loads in the main window instead.
  ASSERT_TRUE(test::run_js(view_, "window.open(" + js(origin() + "/chat") + "); return true;"));
  EXPECT_TRUE(pump_until([&] { return test::page_loaded(view_, "chat"); }));
  EXPECT_EQ(visible_toplevels(), toplevels_);
  // The blank page and a provider get a pop-up of their own.
  ASSERT_TRUE(test::run_js(view_, "window.blank = window.open('about:blank'); return true;"));
  EXPECT_TRUE(pump_until([&] { return visible_toplevels() == toplevels_ + 1; }, 5000));
  ASSERT_TRUE(test::run_js(view_, "window.blank.close(); return true;"));
  EXPECT_TRUE(pump_until([&] { return visible_toplevels() == toplevels_; }, 5000));
  ASSERT_TRUE(test::run_js(
      view_, "window.provider = window.open('https://accounts.google.com/'); return true;"));
  EXPECT_TRUE(pump_until([&] { return visible_toplevels() == toplevels_ + 1; }, 5000));
  EXPECT_TRUE(recorded_count(0));
  // A pop-up left open could navigate the window in a later test.
  ASSERT_TRUE(test::run_js(view_, "window.provider.close(); return true;"));
  EXPECT_TRUE(pump_until([&] { return visible_toplevels() == toplevels_; }, 5000));
}

TEST_F(NavigationE2E, DataBlobFileAndCredentialedAddressesOpenNothing) {
  const std::string credentialed =
      "https://user:pw@localhost:" + std::to_string(CORVANE_DEMO_PORT) + "/chat";
  for (const std::string& target : {std::string("data:text/html,<title>data</title>"),
                                    std::string("file:///etc/hostname"), credentialed}) {
    // Refused before the page is left: no pagehide.
    ASSERT_TRUE(test::run_js(view_, "window.left = false;"
                                    "addEventListener('pagehide', () => { left = true; });"
                                    "location.href = " +
                                        js(target) + "; return true;"));
    EXPECT_TRUE(stays_on_links()) << target;
    EXPECT_EQ(test::run_js(view_, "return window.left;"), std::optional<std::string>("false"))
        << target;
    ASSERT_TRUE(test::run_js(view_, "return window.open(" + js(target) + ") === null;"));
  }
  ASSERT_TRUE(test::run_js(view_, "location.href = URL.createObjectURL(new Blob(['<title>blob"
                                  "</title>'], {type: 'text/html'})); return true;"));
  EXPECT_TRUE(stays_on_links());
  pump_for(300);
  EXPECT_EQ(visible_toplevels(), toplevels_);
  EXPECT_TRUE(recorded_count(0));
}

TEST_F(NavigationE2E, AnIframeOfAnotherSiteStaysInThePage) {
  open("/frame", "frame");
  // The probe loaded inside the frame, from the other origin, and nothing was handed on.
  EXPECT_TRUE(pump_until([&] {
    return test::run_js(view_, "return outcomes.length;") == std::optional<std::string>("1");
  }));
  const std::string probe = "@127.0.0.1:" + std::to_string(CORVANE_DEMO_PORT) + " GET /probe";
  auto requests = service_->requests();
  EXPECT_NE(std::find(requests.begin(), requests.end(), probe), requests.end());
  EXPECT_TRUE(recorded_count(0));
}

// A page served under `base` (the service's origin or the other one) with `html`.
std::string echo(const std::string& base, const std::string& html) {
  g_autofree char* escaped = g_uri_escape_string(html.c_str(), nullptr, FALSE);
  return base + "/echo?html=" + escaped;
}

// An iframe of another origin over the page's top left corner, showing `body`.
std::string hostile_frame(const std::string& body) {
  return "<iframe style='position:fixed;left:0;top:0;width:300px;height:200px;border:0' src='" +
         echo(other(), body) + "'></iframe>";
}

// Adds an iframe of another origin, running `body`, to the page.
void add_hostile_frame(WebKitWebView* view, const std::string& body) {
  ASSERT_TRUE(test::run_js(view, "document.body.insertAdjacentHTML('beforeend', " +
                                     quoted(hostile_frame(body)) + "); return true;"));
}

TEST_F(NavigationE2E, AboutAddressesNeverReplaceTheServicePage) {
  for (const char* target :
       {"about:blank#x", "about:blank?x", "about:srcdoc", "about:anything", "about:blank"}) {
    ASSERT_TRUE(test::run_js(view_, "window.marker = 1; window.left = false;"
                                    "addEventListener('pagehide', () => { left = true; });"
                                    "location.href = " +
                                        js(target) + "; return true;"));
    EXPECT_TRUE(stays_on_links()) << target;
    // Refused before the page is left.
    EXPECT_EQ(test::run_js(view_, "return [window.marker, window.left];"),
              std::optional<std::string>("[1,false]"))
        << target;
    open("/links", "links");
  }
  // Nor by a page of another origin in a pop-up, without a click.
  ASSERT_TRUE(test::run_js(
      view_, "window.marker = 1; window.left = false;"
             "addEventListener('pagehide', () => { left = true; });"
             "window.popup = window.open('about:blank'); popup.location.href = " +
                 js(echo(other(), "<script>setTimeout(() => { opener.location = 'about:blank'; "
                                  "document.title = 'sent'; }, 1500)</script>")) +
                 "; return true;"));
  pump_for(3000);
  EXPECT_TRUE(stays_on_links());
  EXPECT_EQ(test::run_js(view_, "return [window.marker, window.left];"),
            std::optional<std::string>("[1,false]"));
  ASSERT_TRUE(test::run_js(view_, "popup.close(); return true;"));
  EXPECT_TRUE(pump_until([&] { return visible_toplevels() == toplevels_; }, 5000));
  open("/links", "links");
  // Iframes keep their about: documents.
  ASSERT_TRUE(test::run_js(view_, "const f = document.createElement('iframe');"
                                  "f.srcdoc = '<p>inside</p>'; document.body.append(f);"
                                  "const b = document.createElement('iframe'); b.id = 'b';"
                                  "b.src = 'about:blank#x'; document.body.append(b);"
                                  "return true;"));
  EXPECT_TRUE(pump_until([&] {
    return test::run_js(view_, "return document.querySelector('iframe').contentDocument"
                               ".body.textContent;") == std::optional<std::string>("\"inside\"");
  }));
  EXPECT_EQ(test::run_js(view_, "return document.getElementById('b').contentWindow.location.href;"),
            std::optional<std::string>("\"about:blank#x\""));
  EXPECT_TRUE(stays_on_links());
}

// Frames of the page, and of other sites inside it, open the mail program only when
// the user clicks; without a click nothing is handed on.
TEST_F(NavigationE2E, FramesHandOnMailOnlyWithAClick) {
  add_hostile_frame(view_, "<script>location.href = 'mailto:self@evil.example'</script>"
                           "<iframe src='mailto:nested@evil.example'></iframe>");
  // Inserted by the page's own script, without a click.
  ASSERT_TRUE(test::run_js(view_, "setTimeout(() => { const f = document.createElement('iframe');"
                                  "f.src = 'mailto:inserted@evil.example';"
                                  "document.body.append(f); }, 1200); return true;"));
  // The frame's own navigation and the inserted frame's; the engine asks nothing for the
  // frame inside it.
  ASSERT_TRUE(decided({"mailto:self@evil.example", "mailto:inserted@evil.example"}));
  EXPECT_TRUE(recorded_count(0));
  open("/links", "links");
  count_frame_loads(view_);
  add_hostile_frame(view_, "<a style='display:block;height:200px' "
                           "href='mailto:clicked@evil.example'>write</a>");
  ASSERT_TRUE(frames_loaded(view_, 1));
  click_at(view_, 50, 50);
  ASSERT_TRUE(recorded_count(1));
  EXPECT_EQ(recorded()[0], "mailto:clicked@evil.example");
}

TEST_F(NavigationE2E, AFrameOfAnotherSiteDrivesTheWindowOnlyWithAClick) {
  // The engine refuses these while the frame's script runs, without asking the window:
  // once the frame has loaded, whatever its script asked for has been asked.
  count_frame_loads(view_);
  add_hostile_frame(view_, "<script>top.location = 'https://www.example.org/loop'</script>");
  ASSERT_TRUE(frames_loaded(view_, 1));
  EXPECT_TRUE(recorded_count(0));
  EXPECT_TRUE(stays_on_links());
  add_hostile_frame(view_, "<script>top.location = 'about:blank'</script>");
  ASSERT_TRUE(frames_loaded(view_, 2));
  EXPECT_TRUE(stays_on_links());
  open("/links", "links");
  count_frame_loads(view_);
  add_hostile_frame(view_, "<a target=_top style='display:block;height:200px' "
                           "href='https://www.example.org/clicked'>go</a>");
  ASSERT_TRUE(frames_loaded(view_, 1));
  click_at(view_, 50, 50);
  ASSERT_TRUE(recorded_count(1));
  EXPECT_EQ(recorded()[0], "https://www.example.org/clicked");
  EXPECT_TRUE(stays_on_links());
}

std::string escaped(const std::string& text) {
  g_autofree char* e = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  return e;
}

TEST_F(NavigationE2E, AServiceLinkThatRedirectsElsewhereIsHandedOn) {
  for (const char* status : {"301", "302", "303", "307", "308"}) {
    fs::remove(record_);
    click(origin() + "/redirect?status=" + status + "&to=" + escaped(other() + "/chat"));
    ASSERT_TRUE(recorded_count(1)) << status;
    EXPECT_EQ(recorded()[0], other() + "/chat") << status;
    EXPECT_TRUE(stays_on_links()) << status;
  }
  for (const auto& line : service_->requests())
    EXPECT_NE(line, "@127.0.0.1:" + std::to_string(CORVANE_DEMO_PORT) + " GET /chat");
}

// The service page's own script navigations, made without a click (the engine carries
// the test's user gesture over to timers of up to a second), open externally what a click would:
// another origin over plain http (the engine sends no Referer on the way down), a mail address
// (none to it), and a redirect of the service to another origin (none on the redirect).
TEST_F(NavigationE2E, TheServicePagesOwnScriptNavigationsAreHandedOn) {
  const std::string http = "http://127.0.0.1:" + std::to_string(CORVANE_DEMO_PORT + 1) + "/plain";
  const std::string redirect = origin() + "/redirect?status=302&to=" + escaped(other() + "/chat");
  const struct {
    std::string target, opened;
    bool framed; // a frame of another origin in the page, which could navigate it too
  } cases[] = {
      {http, http, false},
      {"mailto:script@example.org", "mailto:script@example.org", false},
      {redirect, other() + "/chat", false},
      // The navigation that the redirect continues tells who made it.
      {redirect, other() + "/chat", true},
  };
  for (const auto& c : cases) {
    fs::remove(record_);
    if (c.framed) add_hostile_frame(view_, "<p>framed</p>");
    ASSERT_TRUE(test::run_js(view_, "setTimeout(() => { location.href = " + js(c.target) +
                                        "; }, 1500); return true;"));
    EXPECT_TRUE(recorded_count(1) && recorded()[0] == c.opened) << c.target;
    EXPECT_TRUE(stays_on_links()) << c.target;
  }
  for (const auto& line : service_->requests())
    EXPECT_NE(line, "@127.0.0.1:" + std::to_string(CORVANE_DEMO_PORT) + " GET /chat");
}

// Without a click, and without a Referer to tell who asked (plain http from https, a
// mail address), a navigation of the window by anything but the service page itself
// opens nothing: not by a pop-up's page of another origin, not by a sandboxed frame
// that the engine lets navigate the top frame.
TEST_F(NavigationE2E, GesturelessNavigationsOfTheWindowByOthersOpenNothing) {
  const std::string http = "http://127.0.0.1:" + std::to_string(CORVANE_DEMO_PORT + 1) + "/other";
  for (const std::string& target : {http, std::string("mailto:other@evil.example")}) {
    const std::string later =
        "<script>setTimeout(() => { (opener || top).location.href = " + quoted(target) +
        "; }, 1500)</script>";
    ASSERT_TRUE(test::run_js(view_, "window.popup = window.open('about:blank');"
                                    "popup.location.href = " +
                                        js(echo(other(), later)) + "; return true;"));
    pump_for(3000);
    EXPECT_TRUE(recorded_count(0)) << "pop-up, " << target;
    ASSERT_TRUE(test::run_js(view_, "popup.close(); return true;"));
    EXPECT_TRUE(pump_until([&] { return visible_toplevels() == toplevels_; }, 5000));
    EXPECT_TRUE(stays_on_links()) << target;
    ASSERT_TRUE(test::run_js(view_, "const f = document.createElement('iframe');"
                                    "f.sandbox = 'allow-scripts allow-top-navigation';"
                                    "f.src = " +
                                        js(echo(origin(), later)) +
                                        "; document.body.append(f); return true;"));
    pump_for(3000);
    EXPECT_TRUE(recorded_count(0)) << "sandboxed frame, " << target;
    EXPECT_TRUE(stays_on_links()) << target;
    open("/links", "links");
  }
}

// The page stays where a redirect leads to what the window never loads.
TEST_F(NavigationE2E, RedirectsToWhatTheWindowNeverLoadsKeepThePage) {
  for (const char* to : {"data:text/html,<title>data</title>", "about:blank"}) {
    ASSERT_TRUE(test::run_js(view_, "window.marker = 1; return true;"));
    click(origin() + "/redirect?status=302&to=" + escaped(to));
    EXPECT_TRUE(pump_until([&] { return stays_on_links(); }, 5000)) << to;
    EXPECT_EQ(test::run_js(view_, "return window.marker;"), std::optional<std::string>("1")) << to;
    open("/links", "links");
  }
  // The engine's web process dies on a redirect to file:; the page comes back.
  click(origin() + "/redirect?status=302&to=" + escaped("file:///etc/hostname"));
  EXPECT_TRUE(pump_until([&] { return stays_on_links(); }, 5000));
  EXPECT_TRUE(recorded_count(0));
}

// The engine takes the credentials out of a redirect's target before the window's
// checks see it; the request must still never be sent, with or without them.
TEST_F(NavigationE2E, ARedirectToACredentialedAddressSendsNothing) {
  const std::string host = "localhost:" + std::to_string(CORVANE_DEMO_PORT);
  const struct {
    const char* status;
    std::string to;
  } cases[] = {
      {"302", "https://user:pw@" + host + "/chat?credentialed-both"},
      {"301", "https://user@" + host + "/chat?credentialed-user"},
      {"307", "https://:pw@" + host + "/chat?credentialed-password"},
      {"303", "//user:pw@" + host + "/chat?credentialed-relative"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(test::run_js(view_, "window.marker = 1; return true;"));
    click(origin() + "/redirect?status=" + c.status + "&to=" + escaped(c.to));
    EXPECT_TRUE(stays_on_links()) << c.to;
    EXPECT_EQ(test::run_js(view_, "return window.marker;"), std::optional<std::string>("1"))
        << c.to;
  }
  EXPECT_TRUE(recorded_count(0));
  for (const auto& line : service_->requests())
    EXPECT_NE(line.rfind("GET /chat?credentialed", 0), 0u) << line;
}

TEST_F(NavigationE2E, LinksAuditNothing) {
  ASSERT_TRUE(test::run_js(view_, "const a = document.createElement('a'); a.href = '/chat';"
                                  "a.ping = " +
                                      js(other() + "/ping") +
                                      "; a.textContent = 'x'; document.body.append(a); a.click();"
                                      "return true;"));
  EXPECT_TRUE(pump_until([&] { return test::page_loaded(view_, "chat"); }));
  pump_for(500);
  for (const auto& line : service_->requests())
    EXPECT_EQ(line.find("/ping"), std::string::npos) << line;
}

} // namespace
} // namespace corvane::app
