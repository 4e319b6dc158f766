// The compiled-in offline page, rendered by the real engine in a 420 x 600 view, in the
// light and the dark colour scheme: layout, colours and the Retry navigation.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "assets/assets.hpp"
#include "corvane/config.hpp"
#include "url/url.hpp"

namespace corvane::assets {
namespace {

// A base that never resolves, so a stray sub-resource would fail instead of loading.
constexpr const char* kBaseUri = "https://offline.invalid/index.html";
constexpr int kViewWidth = 420;
constexpr int kViewHeight = 600;
// Only a guard against a hung engine; nothing here measures speed.
constexpr guint kWatchdogSeconds = 30;

// The view under test: a window holding only the web view, kept at 420 x 600. Every
// main-frame navigation away from the page is recorded and refused, so Retry is seen
// without any request reaching the network.
class PageView {
public:
  PageView() {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    gtk_widget_set_size_request(GTK_WIDGET(view_), kViewWidth, kViewHeight);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
    gtk_widget_show_all(window_);
  }
  ~PageView() { gtk_widget_destroy(window_); }
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  bool load(std::string_view html) {
    const std::string text(html);
    webkit_web_view_load_html(view_, text.c_str(), kBaseUri);
    return wait([this] { return loaded_; });
  }

  // Runs `script` (an expression) in the page and returns its value as a string.
  std::optional<std::string> evaluate(const std::string& script) {
    struct Call {
      std::optional<std::string> result;
      bool done = false;
    } call;
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* res, gpointer data) {
          auto* call = static_cast<Call*>(data);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &error);
          if (value != nullptr) {
            char* text = jsc_value_to_string(value);
            call->result = text;
            g_free(text);
            g_object_unref(value);
          } else {
            ADD_FAILURE() << "script failed: " << error->message;
            g_error_free(error);
          }
          call->done = true;
        },
        &call);
    if (!wait([&call] { return call.done; })) return std::nullopt;
    return call.result;
  }

  bool save_snapshot(const std::filesystem::path& path) {
    struct Shot {
      cairo_surface_t* surface = nullptr;
      bool done = false;
    } shot;
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* view, GAsyncResult* res, gpointer data) {
          auto* shot = static_cast<Shot*>(data);
          shot->surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), res, nullptr);
          shot->done = true;
        },
        &shot);
    if (!wait([&shot] { return shot.done; }) || shot.surface == nullptr) return false;
    const bool saved =
        cairo_surface_write_to_png(shot.surface, path.string().c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(shot.surface);
    return saved;
  }

  // Spins the main loop until `done` holds or the watchdog fires.
  template <class Done> bool wait(Done done) {
    bool expired = false;
    const guint watchdog = g_timeout_add_seconds(
        kWatchdogSeconds,
        [](gpointer flag) {
          *static_cast<bool*>(flag) = true;
          return G_SOURCE_REMOVE;
        },
        &expired);
    while (!done() && !expired)
      g_main_context_iteration(nullptr, TRUE);
    if (!expired) g_source_remove(watchdog);
    return !expired;
  }

  const std::vector<std::string>& refused_navigations() const { return refused_; }

private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const std::string uri =
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri == kBaseUri) return FALSE; // the page itself
    static_cast<PageView*>(self)->refused_.push_back(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<PageView*>(self)->loaded_ = true;
  }

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool loaded_ = false;
  std::vector<std::string> refused_;
};

// Geometry and computed colours, read in one go.
constexpr const char* kMeasure = R"js(JSON.stringify((() => {
  const card = document.querySelector(".card").getBoundingClientRect();
  const p = document.querySelector("p");
  const text = p.getBoundingClientRect();
  const button = getComputedStyle(document.querySelector("button"));
  const body = getComputedStyle(document.body);
  return {
    dark: matchMedia("(prefers-color-scheme: dark)").matches,
    viewport: [innerWidth, innerHeight],
    card: [card.left, card.top, card.right, card.bottom],
    text: [text.left, text.top, text.right, text.bottom],
    text_lines: Math.round(text.height / parseFloat(getComputedStyle(p).lineHeight)),
    paragraph: p.textContent,
    heading: document.querySelector("h1").textContent,
    title: document.title,
    lang: document.documentElement.lang,
    button_type: document.querySelector("button").type,
    button_label: document.querySelector("button").textContent,
    button_background: button.backgroundColor,
    button_color: button.color,
    background: body.backgroundColor,
    color: body.color,
    muted: getComputedStyle(p).color,
    border: getComputedStyle(document.querySelector(".card")).borderTopColor,
    resources: performance.getEntriesByType("resource").length,
  };
})()))js";

// The colour tokens as the engine reports them.
struct Scheme {
  const char* name;
  bool dark;
  const char* background;
  const char* text;
  const char* muted;
  const char* accent;
  const char* border;
};

constexpr Scheme kSchemes[] = {
    {"light", false, "rgb(250, 249, 246)", "rgb(28, 25, 23)", "rgb(87, 83, 78)",
     "rgb(109, 40, 217)", "rgba(28, 25, 23, 0.12)"},
    {"dark", true, "rgb(20, 18, 16)", "rgb(245, 245, 244)", "rgb(168, 162, 158)",
     "rgb(139, 92, 246)", "rgba(245, 245, 244, 0.14)"},
};

// WebKitGTK answers prefers-color-scheme from GTK's dark-theme preference.
bool set_up_gtk(bool dark) {
  if (!gtk_init_check(nullptr, nullptr)) return false;
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE,
               nullptr);
  return true;
}

url::Url production_origin() {
  return *url::Url::parse(config::kBuild.prod_origin);
}

class OfflinePage : public ::testing::TestWithParam<Scheme> {};

TEST_P(OfflinePage, RendersTheCardInTheSchemeColours) {
  const Scheme& scheme = GetParam();
  ASSERT_TRUE(set_up_gtk(scheme.dark)) << "no display";
  PageView view;
  ASSERT_TRUE(view.load(offline_page()));
  const auto measured = view.evaluate(kMeasure);
  ASSERT_TRUE(measured.has_value());
  const auto m = nlohmann::json::parse(*measured);

  const std::filesystem::path shot = std::filesystem::path(CORVANE_ARTEFACT_DIR) /
                                     (std::string("offline-") + scheme.name + ".png");
  std::filesystem::create_directories(shot.parent_path());
  EXPECT_TRUE(view.save_snapshot(shot)) << shot;

  EXPECT_EQ(m["dark"], scheme.dark);
  EXPECT_EQ(m["viewport"], nlohmann::json::array({kViewWidth, kViewHeight}));
  const double left = m["card"][0], top = m["card"][1], right = m["card"][2], bottom = m["card"][3];
  EXPECT_NEAR(left, kViewWidth - right, 1.0) << "not centred across";
  EXPECT_NEAR(top, kViewHeight - bottom, 1.0) << "not centred down";
  EXPECT_LE(right - left, 360.0);
  // The sentence wraps and stays inside the card.
  EXPECT_GE(m["text_lines"].get<int>(), 2);
  EXPECT_GE(m["text"][0].get<double>(), left);
  EXPECT_LE(m["text"][2].get<double>(), right);

  const std::string host(production_origin().hostname());
  EXPECT_EQ(m["paragraph"],
            "Unable to reach " + host + ". Check your internet connection and try again.");
  EXPECT_EQ(m["heading"], "Corvane");
  EXPECT_EQ(m["title"], "Corvane");
  EXPECT_EQ(m["lang"], "en");
  EXPECT_EQ(m["button_type"], "button");
  EXPECT_EQ(m["button_label"], "Retry");

  EXPECT_EQ(m["button_background"], scheme.accent);
  EXPECT_EQ(m["button_color"], "rgb(255, 255, 255)");
  EXPECT_EQ(m["background"], scheme.background);
  EXPECT_EQ(m["color"], scheme.text);
  EXPECT_EQ(m["muted"], scheme.muted);
  EXPECT_EQ(m["border"], scheme.border);
  EXPECT_EQ(m["resources"], 0) << "the page must not load anything";
}

INSTANTIATE_TEST_SUITE_P(Schemes, OfflinePage, ::testing::ValuesIn(kSchemes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OfflinePageRetry, GoesToTheProductionOrigin) {
  ASSERT_TRUE(set_up_gtk(false)) << "no display";
  PageView view;
  ASSERT_TRUE(view.load(offline_page()));
  ASSERT_TRUE(view.evaluate("document.querySelector('button').click(), 'clicked'"));
  ASSERT_TRUE(view.wait([&view] { return !view.refused_navigations().empty(); }));
  EXPECT_EQ(view.refused_navigations(), std::vector<std::string>{production_origin().href()});
}

} // namespace
} // namespace corvane::assets
