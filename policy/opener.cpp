#include "policy/opener.hpp"

#include <nlohmann/json.hpp>

#include "bridge/commands.hpp"
#include "shell/application.hpp"

namespace corvane::policy {

namespace {
// The link-click hand-off: links meant for a new window (target "_blank", or a
// Ctrl/Shift click) go straight to the default program instead of the web view.
// It listens at the window in the bubbling phase, so that a page's own handler that
// prevents the default has run first.
//
// It takes a click over only when the bridge will open the address: from a page of
// the production origin (the client's page scripts run in its main window only),
// for an address that "opener:open_url" may open ("mailto:*", "tel:*", "http://*"
// and "https://*", the last two at their default port). Any other click is left to
// the web view, whose callbacks decide it, so that no click ends in nothing. The
// frame's origin is read before the page's own scripts run.
constexpr std::string_view kHandOff = R"js((() => {
  const bridge = window.corvane;
  if (!bridge || self.origin !== %PRODUCTION_ORIGIN%) return;
  const opens = (url) => url.protocol === "mailto:" || url.protocol === "tel:" ||
    ((url.protocol === "http:" || url.protocol === "https:") && url.port === "");
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.composedPath().find((node) => node instanceof HTMLAnchorElement);
    if (!anchor || !anchor.hasAttribute("href")) return;
    const base = anchor.ownerDocument.querySelector("base[target]");
    const target = anchor.hasAttribute("target") ? anchor.getAttribute("target")
                                                 : base ? base.getAttribute("target") : null;
    if (target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try { url = new URL(anchor.href); } catch { return; }
    if (!opens(url)) return;
    event.preventDefault();
    bridge.invoke("opener:open_url", { url: url.href }).catch(() => {});
  });
})();)js";
} // namespace

OpenerFacility::OpenerFacility(const url::Url& production_origin) {
  std::string script(kHandOff);
  constexpr std::string_view kSlot = "%PRODUCTION_ORIGIN%";
  script.replace(script.find(kSlot), kSlot.size(),
                 nlohmann::json(production_origin.origin().serialize()).dump());
  hand_off_ = std::move(script);
}

Result<shell::Facility::Init> OpenerFacility::initialise(shell::Application& app) {
  auto rt = app.runtime();
  if (!rt) return rt.error();
  runtime_ = rt.value();
  return Init::proceed;
}

std::vector<shell::PageScript> OpenerFacility::page_scripts() const {
  return {{hand_off_}};
}

// {"url": text}. The permission set has already checked the URL against the scope
// that pages may open.
std::vector<shell::PageCommand> OpenerFacility::page_commands() {
  return {{"opener:open_url",
           [this](shell::Application&, const shell::CommandCall& call) -> shell::CommandResult {
             auto text = bridge::decode_url(call.command, call.args_json);
             if (!text) return text.error();
             auto url = url::Url::parse(text.value());
             if (!url) return fail("opener:open_url needs a valid URL");
             (void)open(*url);
             return std::string("null");
           }}};
}

Result<void> OpenerFacility::open(const url::Url& url) const {
  if (!runtime_) return fail("the opener is not initialised");
  return runtime_->open_with_default_handler(url.href());
}

} // namespace corvane::policy
