// Downloads in the real engine, started by hostile pages: only what the service's
// page started with the user's click is saved, into a private XDG download folder,
// beside the files already there, up to the download limit; the end of each is told
// on a real session bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/e2e.hpp"
#include "tests/support/notification_server.hpp"
#include "tests/support/service.hpp"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kServed = "a file from the service\n";
// Small, so that a test crosses it quickly; the build's own limit is far larger.
constexpr std::uint64_t kLimit = 1 << 20;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// A real click, as the user makes it: the engine counts it as a user gesture, which
// no event that page script dispatches is.
void click_at(WebKitWebView* view, double x, double y, guint button = 1) {
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = button;
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// The loads and downloads whose end the engine has reported, by address, and how many
// downloads it has started: what a test waits for before it looks for what was saved.
struct Ends {
  std::set<std::string> loads, downloads;
  std::size_t downloads_started = 0;

  bool all_downloads_ended() const { return downloads.size() == downloads_started; }
};

void on_resource_finished(WebKitWebResource* resource, gpointer ends) {
  static_cast<Ends*>(ends)->loads.insert(webkit_web_resource_get_uri(resource));
}

void on_resource_started(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*,
                         gpointer ends) {
  g_signal_connect(resource, "finished", G_CALLBACK(on_resource_finished), ends);
}

// After "failed" when the download fails or is cancelled.
void on_download_finished(WebKitDownload* download, gpointer ends) {
  static_cast<Ends*>(ends)->downloads.insert(
      webkit_uri_request_get_uri(webkit_download_get_request(download)));
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer ends) {
  ++static_cast<Ends*>(ends)->downloads_started;
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), ends);
}

class DownloadsE2E : public testing::Test {
protected:
  static void SetUpTestSuite() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(config) << "run under scripts/e2e-env";
    root_ = fs::path(config).parent_path() / "downloads-test";
    folder_ = root_ / "Downloads";
    fs::create_directories(folder_);
    std::ofstream(fs::path(config) / "user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << folder_.string() << "\"\n";
    register_folder_recorder();
    start_client();
  }

  // The folder's default program records what it is asked to open.
  static void register_folder_recorder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(data && config) << "run under scripts/e2e-env";
    record_ = root_ / "opened.txt";
    fs::create_directories(fs::path(data) / "applications");
    std::ofstream(fs::path(data) / "applications" / "test-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Recorder\nExec=" << CORVANE_RECORDER
        << " %u\nMimeType=inode/directory;\n";
    std::ofstream(fs::path(config) / "mimeapps.list")
        << "[Default Applications]\ninode/directory=test-recorder.desktop\n";
    setenv("CORVANE_TEST_RECORD", record_.c_str(), 1);
  }

  static void start_client() {
    service_ = new Service();
    ASSERT_TRUE(service_->ready());
    notifications_ = new NotificationServer({"actions"});
    ASSERT_TRUE(notifications_->ready());
    auto backend = gtk_options();
    backend.download_limit = kLimit;
    client_ = GtkClient::start({}, "Home", backend).release();
    ASSERT_NE(client_, nullptr);
    view_ = client_->view();
    g_signal_connect(view_, "resource-load-started", G_CALLBACK(on_resource_started), &ends_);
    g_signal_connect(webkit_web_view_get_context(view_), "download-started",
                     G_CALLBACK(on_download_started), &ends_);
  }

  static void TearDownTestSuite() {
    delete notifications_;
    delete service_;
  }

  void SetUp() override {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ASSERT_TRUE(client_->open("/links", "links"));
  }

  // A link over the page's top left corner, clicked by the user.
  void click_link(const std::string& href, const std::string& download = "", guint button = 1) {
    ASSERT_TRUE(run_js(view_, "const a = document.createElement('a'); a.href = '" + href +
                                  "'; if ('" + download + "') a.download = '" + download +
                                  "'; a.textContent = 'get it'; a.style = 'position: fixed; "
                                  "left: 0; top: 0; width: 200px; height: 100px; display: "
                                  "block; z-index: 9'; document.body.append(a); return true;"));
    pump_for(100);
    click_at(view_, 50, 50, button);
  }

  static bool requested(const std::string& line) {
    return pump_until([&] {
      auto all = service_->requests();
      return std::find(all.begin(), all.end(), line) != all.end();
    });
  }

  // The engine has ended the load of `uri`, and any download it started.
  static bool load_ended(const std::string& uri) {
    return pump_until([&] { return ends_.loads.count(uri) > 0 && ends_.all_downloads_ended(); });
  }
  static bool download_ended(const std::string& uri) {
    return pump_until([&] { return ends_.downloads.count(uri) > 0; });
  }

  static std::string other_name() {
    return "@127.0.0.1:" + std::to_string(CORVANE_DEMO_PORT) + " ";
  }

  // Waits for the next notification after the first `before` and returns it.
  static std::optional<ShownNotification> next_notification(std::size_t before) {
    if (!pump_until([&] { return notifications_->shown().size() > before; })) return std::nullopt;
    return notifications_->shown()[before];
  }

  static inline fs::path root_, folder_, record_;
  static inline Service* service_;
  static inline NotificationServer* notifications_;
  static inline GtkClient* client_;
  static inline WebKitWebView* view_;
  static inline Ends ends_;
};

TEST_F(DownloadsE2E, AClickedAttachmentIsSavedBesideTheFilesOfItsName) {
  std::ofstream(folder_ / "report.txt", std::ios::binary) << "the user's own report\n";
  // The engine's own name for a download in progress.
  std::ofstream(folder_ / "report (2).txt.wkdownload", std::ios::binary) << "the user's too\n";
  fs::create_directory(folder_ / "report (1).txt");
  click_link("/attachment?name=report.txt");
  ASSERT_TRUE(pump_until([&] { return read(folder_ / "report (3).txt") == kServed; }))
      << "nothing was saved";
  pump_for(300);
  EXPECT_EQ(read(folder_ / "report.txt"), "the user's own report\n");
  EXPECT_EQ(read(folder_ / "report (2).txt.wkdownload"), "the user's too\n");
  EXPECT_TRUE(fs::is_directory(folder_ / "report (1).txt"));
  EXPECT_EQ(names_in(folder_),
            (std::set<std::string>{"report.txt", "report (1).txt", "report (2).txt.wkdownload",
                                   "report (3).txt"}));
  EXPECT_EQ(webkit_web_view_get_uri(view_), Service::origin() + "/links");
}

// The engine downloads such a link without looking at the response first.
TEST_F(DownloadsE2E, AClickedDownloadLinkIsSaved) {
  click_link("/attachment?name=minutes.txt", "minutes.txt");
  ASSERT_TRUE(pump_until([&] { return read(folder_ / "minutes.txt") == kServed; }))
      << "nothing was saved";
  pump_for(300);
  EXPECT_EQ(names_in(folder_), std::set<std::string>{"minutes.txt"});
}

// A file the page made itself, as an export.
TEST_F(DownloadsE2E, AClickedLinkToAFileOfThePagesOwnIsSaved) {
  auto blob = run_js(view_, "return URL.createObjectURL(new Blob(['made by the page\\n']));");
  ASSERT_TRUE(blob && blob->size() > 2);
  click_link(blob->substr(1, blob->size() - 2), "export.txt");
  ASSERT_TRUE(pump_until([&] { return read(folder_ / "export.txt") == "made by the page\n"; }))
      << "nothing was saved";
}

TEST_F(DownloadsE2E, ASuggestedPathOrHiddenNameStaysOneFileInTheFolder) {
  click_link("/attachment?name=..%2F..%2F.profile");
  ASSERT_TRUE(pump_until([&] { return !names_in(folder_).empty(); })) << "nothing was saved";
  pump_for(300);
  EXPECT_EQ(names_in(folder_), std::set<std::string>{"profile"});
  EXPECT_EQ(read(folder_ / "profile"), kServed);
  EXPECT_FALSE(fs::exists(root_ / ".profile"));
  EXPECT_FALSE(fs::exists(root_.parent_path() / ".profile"));
}

TEST_F(DownloadsE2E, AnAttachmentWithoutTheUsersActionIsNotSaved) {
  // Long after any click, so that no user action is carried over to it.
  ASSERT_TRUE(run_js(view_, "setTimeout(() => { location.href = '/attachment?name=drive-by.txt'; "
                            "}, 1500); return true;"));
  ASSERT_TRUE(requested("GET /attachment?name=drive-by.txt"));
  ASSERT_TRUE(download_ended(Service::origin() + "/attachment?name=drive-by.txt"))
      << "the engine did not end the download";
  EXPECT_TRUE(names_in(folder_).empty());
  EXPECT_EQ(webkit_web_view_get_uri(view_), Service::origin() + "/links");
}

TEST_F(DownloadsE2E, AFrameOfAnotherOriginSavesNothing) {
  // The frame loads attachments by itself, as many as it likes.
  ASSERT_TRUE(run_js(view_, "for (let i = 0; i < 5; ++i) { const f = "
                            "document.createElement('iframe'); f.src = 'https://127.0.0.1:" +
                                std::to_string(CORVANE_DEMO_PORT) +
                                "/attachment?name=frame' + i + '.txt'; document.body.append(f); "
                                "} return true;"));
  for (int i = 0; i < 5; ++i)
    ASSERT_TRUE(load_ended("https://127.0.0.1:" + std::to_string(CORVANE_DEMO_PORT) +
                           "/attachment?name=frame" + std::to_string(i) + ".txt"))
        << "the engine did not end frame " << i << "'s load";
  EXPECT_TRUE(names_in(folder_).empty());
}

TEST_F(DownloadsE2E, APopUpSavesNothing) {
  ASSERT_TRUE(run_js(view_, "window.popup = window.open('about:blank'); return true;"));
  pump_for(500);
  ASSERT_TRUE(run_js(view_, "window.popup.location.href = '" + Service::origin() +
                                "/attachment?name=popup.txt'; return true;"));
  ASSERT_TRUE(requested("GET /attachment?name=popup.txt"));
  ASSERT_TRUE(download_ended(Service::origin() + "/attachment?name=popup.txt"))
      << "the engine did not end the download";
  EXPECT_TRUE(names_in(folder_).empty());
  ASSERT_TRUE(run_js(view_, "window.popup.close(); return true;"));
}

// A saved file is named in a notification that offers its folder; choosing that
// opens the folder with its default program.
TEST_F(DownloadsE2E, AFinishedDownloadIsToldAndOffersItsFolder) {
  std::ofstream(folder_ / "minutes.txt", std::ios::binary) << "older minutes\n";
  const auto before = notifications_->shown().size();
  click_link("/attachment?name=minutes.txt");
  auto shown = next_notification(before);
  ASSERT_TRUE(shown) << "nothing was told";
  EXPECT_EQ(shown->summary, "Download finished");
  EXPECT_EQ(shown->body, "minutes (1).txt");
  EXPECT_EQ(shown->actions, (std::vector<std::string>{"open-folder", "Open Folder"}));
  EXPECT_EQ(read(folder_ / "minutes (1).txt"), kServed);
  fs::remove(record_);
  notifications_->invoke_action(static_cast<std::uint32_t>(before + 1), "open-folder");
  // GIO hands a program of local files the folder's path.
  EXPECT_TRUE(pump_until([&] { return read(record_) == folder_.string() + "\n"; }))
      << read(record_);
}

// Past the limit, whether the server declares the length, hides it or never ends, the
// download is stopped, nothing of it stays in the folder, and the notification says
// why; one that fails on the way says so too. Exactly the limit is saved.
TEST_F(DownloadsE2E, DownloadsPastTheLimitOrCutOffLeaveNothingAndAreTold) {
  const std::string twice = std::to_string(2 * kLimit);
  const struct {
    std::string query, title, body;
  } cases[] = {
      {"bytes=" + twice, "Download stopped",
       "big.bin is larger than 1 MiB, the most a download may take."},
      {"bytes=" + twice + "&chunked=1", "Download stopped",
       "big.bin is larger than 1 MiB, the most a download may take."},
      {"bytes=endless", "Download stopped",
       "big.bin is larger than 1 MiB, the most a download may take."},
      {"bytes=" + std::to_string(kLimit / 2) + "&cut=1", "Download failed",
       "big.bin could not be saved."},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(client_->open("/links", "links"));
    const auto before = notifications_->shown().size();
    click_link("/attachment?name=big.bin&" + c.query);
    auto shown = next_notification(before);
    ASSERT_TRUE(shown) << c.query << ": nothing was told";
    EXPECT_EQ(shown->summary, c.title) << c.query;
    EXPECT_EQ(shown->body, c.body) << c.query;
    EXPECT_TRUE(shown->actions.empty()) << c.query;
    EXPECT_TRUE(names_in(folder_).empty()) << c.query << ": " << *names_in(folder_).begin();
  }
  ASSERT_TRUE(client_->open("/links", "links"));
  const auto before = notifications_->shown().size();
  click_link("/attachment?name=limit.bin&chunked=1&bytes=" + std::to_string(kLimit));
  auto shown = next_notification(before);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->summary, "Download finished");
  EXPECT_EQ(fs::file_size(folder_ / "limit.bin"), kLimit);
  EXPECT_EQ(names_in(folder_), std::set<std::string>{"limit.bin"});
}

// The engine starts a download from the menu without a navigation and without saying
// whose link it was: the menu of a link does not offer it.
TEST_F(DownloadsE2E, TheLinksMenuOffersNoDownload) {
  struct Menu {
    bool shown = false;
    std::vector<WebKitContextMenuAction> actions;
  } menu;
  const gulong handler =
      g_signal_connect(view_, "context-menu",
                       G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* items, GdkEvent*,
                                      WebKitHitTestResult*, gpointer data) -> gboolean {
                         auto* seen = static_cast<Menu*>(data);
                         for (GList* l = webkit_context_menu_get_items(items); l; l = l->next)
                           seen->actions.push_back(webkit_context_menu_item_get_stock_action(
                               WEBKIT_CONTEXT_MENU_ITEM(l->data)));
                         seen->shown = true;
                         return TRUE; // shown to the test only
                       }),
                       &menu);
  click_link("/attachment?name=menu.txt", "", 3);
  EXPECT_TRUE(pump_until([&] { return menu.shown; }));
  g_signal_handler_disconnect(view_, handler);
  auto offers = [&](WebKitContextMenuAction action) {
    return std::find(menu.actions.begin(), menu.actions.end(), action) != menu.actions.end();
  };
  EXPECT_TRUE(offers(WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD)) << "not a link's menu";
  EXPECT_FALSE(offers(WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK));
}

// GLib reads the XDG folders once per process: this suite runs in a process of its
// own (a test of its own in CMakeLists.txt), where no download folder is set.
class HomeDownloadsE2E : public DownloadsE2E {
protected:
  static void SetUpTestSuite() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(config && home) << "run under scripts/e2e-env";
    fs::remove(fs::path(config) / "user-dirs.dirs");
    root_ = home;
    folder_ = root_ / "Downloads";
    start_client();
  }

  void SetUp() override {
    if (g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
      GTEST_SKIP() << "a download folder is set in this process";
    fs::remove_all(folder_);
    ASSERT_TRUE(client_->open("/links", "links"));
  }
};

TEST_F(HomeDownloadsE2E, WithoutAnXdgDownloadFolderTheFileGoesToDownloadsInHome) {
  click_link("/attachment?name=homeless.txt");
  EXPECT_TRUE(pump_until([&] { return read(folder_ / "homeless.txt") == kServed; }))
      << "nothing was saved in ~/Downloads";
  EXPECT_FALSE(fs::exists(root_ / "homeless.txt"));
}

} // namespace
} // namespace corvane::test
