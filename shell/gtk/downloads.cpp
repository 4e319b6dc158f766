#include "shell/gtk/downloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <string>

#include "shell/download_name.hpp"

namespace corvane::shell::gtk {

namespace {
constexpr const char* kGateKey = "corvane-download-gate";
constexpr const char* kSavingKey = "corvane-download-saving";
// More candidates than anyone keeps copies of one file.
constexpr unsigned kMaxCandidates = 1000;
// A download starts right after the navigation that asked for it.
constexpr std::size_t kRecentNavigations = 32;

struct Navigation {
  std::string uri;
  bool user_gesture;
};

// What a view's navigations say about who started a download.
struct Gate {
  url::Url service;
  std::deque<Navigation> recent; // the last navigations of any of the view's frames, newest first

  void record(const char* uri, bool user_gesture) {
    recent.push_front({uri ? uri : "", user_gesture});
    if (recent.size() > kRecentNavigations) recent.pop_back();
  }

  bool user_started(std::string_view uri) const {
    for (const auto& n : recent)
      if (n.uri == uri) return n.user_gesture;
    return false;
  }

  // The engine sets the referrer from the document that started the load, which no
  // page can forge: another origin's frame never names the service. A page that
  // sends no referrer cannot show that it is the service's. A blob belongs to the
  // origin that made it, and no other origin can name it.
  bool started_by_service(WebKitURIRequest* request) const {
    const char* uri = webkit_uri_request_get_uri(request);
    auto target = url::Url::parse(uri ? uri : "");
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* referrer = headers ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    auto from =
        target && target->scheme() == "blob" ? target : url::Url::parse(referrer ? referrer : "");
    return from && url::is_same_origin(*from, service) && user_started(uri ? uri : "");
  }
};

bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* disposition =
      headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  return disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  auto* gate = static_cast<Gate*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    gate->record(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)),
                 webkit_navigation_action_is_user_gesture(action));
    return FALSE; // the navigation handlers decide
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  // A frame's attachment would be downloaded without a trace of who asked for it.
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_main_frame_main_resource(response) ||
      !is_attachment(webkit_response_policy_decision_get_response(response)))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

std::string download_folder() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (xdg) return xdg;
  g_autofree char* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  return fallback;
}

// The engine writes into "<destination>.wkdownload", replaced with a "~" backup,
// and renames it onto the destination at the end.
bool engine_side_files_free(const char* path) {
  struct stat st;
  for (const char* suffix : {".wkdownload", ".wkdownload~"}) {
    g_autofree char* side = g_strconcat(path, suffix, nullptr);
    if (lstat(side, &st) == 0 || errno != ENOENT) return false;
  }
  return true;
}

// Creates the file, so that no one else's file of that name is replaced, or removed
// when the download fails: the engine writes into a file that is the download's own.
std::string reserve(const std::string& folder, const std::string& name) {
  for (unsigned n = 0; n < kMaxCandidates; ++n) {
    g_autofree char* path =
        g_build_filename(folder.c_str(), numbered_file_name(name, n).c_str(), nullptr);
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) break;
    if (fd < 0) continue;
    close(fd);
    if (engine_side_files_free(path)) return path;
    unlink(path);
  }
  return {};
}

// One download that was let through, from its start to its end.
struct Saving {
  const DownloadRules* rules;
  std::string name; // in the download folder, once the engine has suggested one
  std::string path; // reserved for it; empty until then
  bool too_large = false;
  bool failed = false;

  static Saving* of(WebKitDownload* download) {
    return static_cast<Saving*>(g_object_get_data(G_OBJECT(download), kSavingKey));
  }
  void stop_as_too_large(WebKitDownload* download) {
    too_large = true;
    webkit_download_cancel(download);
  }
};

// The engine writes into "<destination>.wkdownload" until the end; neither file of a
// download that did not end is left behind.
void on_failed(WebKitDownload* download, GError*, gpointer) {
  Saving* saving = Saving::of(download);
  saving->failed = true;
  if (saving->path.empty()) return;
  unlink(saving->path.c_str());
  g_autofree char* partial = g_strconcat(saving->path.c_str(), ".wkdownload", nullptr);
  unlink(partial);
}

// The length a server declares may be missing or false, so it is counted as it comes.
void on_received_data(WebKitDownload* download, guint64, gpointer) {
  Saving* saving = Saving::of(download);
  if (!saving->too_large &&
      webkit_download_get_received_data_length(download) > saving->rules->limit)
    saving->stop_as_too_large(download);
}

void on_finished(WebKitDownload* download, gpointer) {
  const Saving* saving = Saving::of(download);
  if (!saving->rules->on_end) return;
  const DownloadEnd end = saving->too_large ? DownloadEnd::too_large
                          : saving->failed  ? DownloadEnd::failed
                                            : DownloadEnd::saved;
  g_autofree char* base =
      saving->path.empty() ? nullptr : g_path_get_basename(saving->path.c_str());
  saving->rules->on_end(end,
                        base                   ? base
                        : saving->name.empty() ? download_file_name("")
                                               : saving->name,
                        end == DownloadEnd::saved ? saving->path : std::string());
}

gboolean on_decide_destination(WebKitDownload* download, char* suggested, gpointer) {
  Saving* saving = Saving::of(download);
  saving->name = download_file_name(suggested ? suggested : "");
  // A declared length past the limit is stopped before any file is made.
  WebKitURIResponse* response = webkit_download_get_response(download);
  if (response && webkit_uri_response_get_content_length(response) > saving->rules->limit) {
    saving->stop_as_too_large(download);
    return TRUE;
  }
  const std::string folder = download_folder();
  g_mkdir_with_parents(folder.c_str(), 0700);
  saving->path = reserve(folder, saving->name);
  if (saving->path.empty()) {
    webkit_download_cancel(download);
    return TRUE;
  }
  // The file is the reservation made above, nothing else.
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, saving->path.c_str());
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer rules) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  const auto* gate =
      view ? static_cast<const Gate*>(g_object_get_data(G_OBJECT(view), kGateKey)) : nullptr;
  if (!gate || !gate->started_by_service(webkit_download_get_request(download))) {
    webkit_download_cancel(download);
    return;
  }
  g_object_set_data_full(G_OBJECT(download), kSavingKey,
                         new Saving{static_cast<const DownloadRules*>(rules), {}, {}},
                         [](gpointer saving) { delete static_cast<Saving*>(saving); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), nullptr);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), nullptr);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), nullptr);
}
} // namespace

void connect_downloads(WebKitWebContext* context, const DownloadRules* rules) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started),
                   const_cast<DownloadRules*>(rules));
}

namespace {
// The engine starts these downloads from the menu without a navigation, and does not
// say from which frame's link or image: the gate could only cancel them, so they are
// not offered.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  constexpr WebKitContextMenuAction kDownloads[] = {
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK,
      WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK,
  };
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    for (WebKitContextMenuAction download : kDownloads)
      if (action == download) webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);
  return FALSE; // the rest of the menu shows
}
} // namespace

void allow_downloads(WebKitWebView* view, const url::Url& service) {
  auto* gate = new Gate{service, {}};
  g_object_set_data_full(G_OBJECT(view), kGateKey, gate,
                         [](gpointer data) { delete static_cast<Gate*>(data); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), gate);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

} // namespace corvane::shell::gtk
