#include "desktop/notifications.hpp"

#include <random>

#include "bridge/commands.hpp"
#include "desktop/notification_text.hpp"
#include "shell/application.hpp"

namespace corvane::desktop {

namespace {
// Replaces window.Notification. The permission reads "granted" from the start, as
// the desktop shows notifications without asking; the page's calls travel over the
// page-command bridge, which admits them for the service's own pages only.
constexpr std::string_view kScript = R"js((() => {
  const bridge = window.corvane;
  if (!bridge) return;
  const invoke = bridge.invoke;
  class Notification extends EventTarget {
    #title; #body;
    constructor(title, options = {}) {
      super();
      if (arguments.length === 0) throw new TypeError("Notification needs a title");
      this.#title = String(title);
      this.#body = options.body === undefined ? "" : String(options.body);
      this.onclick = this.onshow = this.onerror = this.onclose = null;
      invoke("notification:show", { title: this.#title, body: this.#body }).then(
        () => this.#fire("show"), () => this.#fire("error"));
    }
    get title() { return this.#title; }
    get body() { return this.#body; }
    close() {}
    #fire(type) {
      const event = new Event(type);
      const handler = this["on" + type];
      if (typeof handler === "function") handler.call(this, event);
      this.dispatchEvent(event);
    }
    static get permission() { return "granted"; }
    static requestPermission(callback) {
      const answer = invoke("notification:request_permission").catch(() => "granted");
      if (typeof callback === "function") answer.then(callback);
      return answer;
    }
  }
  Object.defineProperty(window, "Notification", {
    value: Notification, writable: true, configurable: true, enumerable: false,
  });
})();)js";

std::uint32_t fresh_id() {
  static thread_local std::mt19937 generator{std::random_device{}()};
  return static_cast<std::uint32_t>(generator());
}

// {"title": text, "body": text}; the standard constructor always sends both. The
// texts are the page's own, shown as given, but bounded before they go on.
shell::CommandResult show_command(const NotificationFacility& facility,
                                  const shell::CommandCall& call) {
  auto args = bridge::decode_show(call.args_json);
  if (!args) return args.error();
  if (auto r = facility.show(fresh_id(), cut_text(args->title, kShowTitleLimit),
                             cut_text(args->body, kShowBodyLimit));
      !r)
    return r.error();
  return std::string("null");
}
} // namespace

Result<shell::Facility::Init> NotificationFacility::initialise(shell::Application& app) {
  auto rt = app.runtime();
  if (!rt) return rt.error();
  runtime_ = rt.value();
  return Init::proceed;
}

std::vector<shell::PageScript> NotificationFacility::page_scripts() const {
  return {{std::string(kScript)}};
}

std::vector<shell::PageCommand> NotificationFacility::page_commands() {
  auto granted = [](shell::Application&, const shell::CommandCall&) -> shell::CommandResult {
    return std::string("\"granted\"");
  };
  return {
      {"notification:show",
       [this](shell::Application&, const shell::CommandCall& call) {
         return show_command(*this, call);
       }},
      {"notification:permission_state", granted},
      {"notification:is_permission_granted",
       [](shell::Application&, const shell::CommandCall&) -> shell::CommandResult {
         return std::string("true");
       }},
      {"notification:request_permission", granted},
  };
}

Result<void> NotificationFacility::show(std::uint32_t id, std::string_view title,
                                        std::string_view body) const {
  if (!runtime_) return fail("the notification facility is not initialised");
  return runtime_->show_notification(id, title, body);
}

void notify(const shell::Application& app, shell::Window& window, std::string_view title,
            std::string_view body) {
  if (drop_notification(window.is_focused(), window.is_visible())) return;
  auto clean_title = clean_text(title, kTitleLimit);
  auto clean_body = clean_text(body, kBodyLimit);
  if (!clean_title || !clean_body) return;
  if (auto* facility = app.facility<NotificationFacility>())
    (void)facility->show(fresh_id(), *clean_title, *clean_body);
}

} // namespace corvane::desktop
