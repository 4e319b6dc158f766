// Downloads: the engine saves a response of its own accord (an attachment, a link
// with a download attribute), from any frame and without the user's action. Only a
// download that a page of the service started in a client window, with the user's
// action, is saved: into the user's download folder, under a name of its own.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>

#include "shell/download_notice.hpp"
#include "url/url.hpp"

namespace corvane::shell::gtk {

struct DownloadRules {
  std::uint64_t limit; // bytes; a larger download is stopped and its file removed
  // Told of every download that was let through, once it has ended: under which name,
  // and where the file is when it was saved.
  std::function<void(DownloadEnd end, const std::string& name, const std::string& path)> on_end;
};

// Cancels every download of `context` that no client window let through, and saves
// the others under `rules`, which must outlive the context.
void connect_downloads(WebKitWebContext* context, const DownloadRules* rules);

// Lets the pages of `service` (an origin) in `view`'s top frame start downloads, and
// takes the downloads out of the view's context menu.
// Connect it before the view's navigation handlers: it watches every navigation.
void allow_downloads(WebKitWebView* view, const url::Url& service);

} // namespace corvane::shell::gtk
