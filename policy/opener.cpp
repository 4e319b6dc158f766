#include "policy/opener.hpp"

#include <nlohmann/json.hpp>

#include "shell/application.hpp"

namespace corvane::policy {

namespace {
// The link-click hand-off: links meant for a new window (target "_blank", or a
// Ctrl/Shift click) go straight to the default program instead of the web view.
// It listens at the window in the bubbling phase, so that a page's own handler that
// prevents the default has run first.
constexpr std::string_view kHandOff = R"js((() => {
  const bridge = window.corvane;
  if (!bridge) return;
  const handed = new Set(["http:", "https:", "mailto:", "tel:"]);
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
    if (!handed.has(url.protocol)) return;
    event.preventDefault();
    bridge.invoke("opener:open_url", { url: url.href }).catch(() => {});
  });
})();)js";
} // namespace

Result<shell::Facility::Init> OpenerFacility::initialise(shell::Application& app) {
  auto rt = app.runtime();
  if (!rt) return rt.error();
  runtime_ = rt.value();
  return Init::proceed;
}

std::vector<shell::PageScript> OpenerFacility::page_scripts() const {
  return {{std::string(kHandOff)}};
}

// {"url": text}. The permission set has already checked the URL against the scope
// that pages may open.
std::vector<shell::PageCommand> OpenerFacility::page_commands() {
  return {{"opener:open_url",
           [this](shell::Application&, const shell::CommandCall& call) -> shell::CommandResult {
             auto args = nlohmann::json::parse(call.args_json, nullptr, false);
             if (!args.is_object() || !args.contains("url") || !args["url"].is_string())
               return fail("opener:open_url needs a text \"url\"");
             auto url = url::Url::parse(args["url"].get<std::string>());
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
