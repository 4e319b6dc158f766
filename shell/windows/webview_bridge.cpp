/*
 * Holds the page's script for the command bridge and the parser for what that script posts. A call
 * goes out as an id, a space and a batch of one command, whose arguments are JSON text inside a
 * JSON string. Its promise waits in pending under that id until an answer with the same id settles
 * it, or one to "*" settles all. The parser checks the id alone and passes the batch on unread.
 */
#include "shell/windows/webview_bridge.hpp"

namespace corvane::shell::windows {
namespace {

// Bounds the id, which the client echoes in its answer: 16 digits pass, 17 do not.
constexpr std::size_t kMaxIdDigits = 16;

// window.corvane.invoke(command, args) -> Promise of the JSON result. As in the Linux
// backend's script, everything used is taken before any page script runs, and the
// pending calls live in an object without a prototype, so that nothing a page changes
// later is consulted.
constexpr std::string_view kScript = R"js((() => {
  const view = window.chrome && window.chrome.webview;
  if (window.corvane || !view) return;
  const P = Promise, Err = Error, TypeErr = TypeError, S = String;
  const call = Function.prototype.call;
  const bind = call.bind(Function.prototype.bind);
  const post = bind(view.postMessage, view);
  const listen = bind(view.addEventListener, view);
  const own = bind(call, Object.prototype.hasOwnProperty);
  const index = bind(call, String.prototype.indexOf);
  const slice = bind(call, String.prototype.slice);
  const define = Object.defineProperty, freeze = Object.freeze;
  const stringify = JSON.stringify, parse = JSON.parse;
  const pending = { __proto__: null };
  let next = 0;
  const settle = (c, a) => {
    if (a !== null && typeof a === "object" && own(a, "ok")) c.resolve(a.ok);
    else c.reject(new Err(a !== null && typeof a === "object" && own(a, "error")
                          ? a.error : "the call was not answered"));
  };
  listen("message", (event) => {
    const data = event.data;
    if (typeof data !== "string") return;
    const space = index(data, " ");
    if (space < 0) return;
    const id = slice(data, 0, space);
    let answers;
    try { answers = parse(slice(data, space + 1)); } catch (error) { return; }
    if (id === "*") {
      for (const key in pending) { const c = pending[key]; delete pending[key]; settle(c, answers); }
      return;
    }
    if (!own(pending, id)) return;
    const c = pending[id];
    delete pending[id];
    settle(c, answers !== null && typeof answers === "object" && own(answers, 0)
              ? answers[0] : answers);
  });
  function invoke(command, args = {}) {
    return new P((resolve, reject) => {
      const text = stringify(args);
      if (text === undefined) throw new TypeErr("arguments must be a JSON object");
      const id = S(++next);
      pending[id] = { resolve, reject };
      post(id + " [[" + stringify(S(command)) + "," + stringify(text) + "]]");
    });
  }
  define(window, "corvane", {
    __proto__: null,
    value: freeze({ invoke }),
    enumerable: false, configurable: false, writable: false,
  });
})();)js";

} // namespace

// Splits at the first space: "12 [[...]]" gives the id "12" and the rest as the batch, while "7 "
// gives an empty batch. The id is copied, but the batch points into text, which must outlive the
// result.
std::optional<BridgeMessage> read_bridge_message(std::string_view text) {
  const std::size_t space = text.find(' ');
  // A space at position 0 would mean an empty id. The position is also the id's length, so one
  // comparison checks the limit.
  if (space == 0 || space == std::string_view::npos || space > kMaxIdDigits) return std::nullopt;
  for (const char c : text.substr(0, space))
    if (c < '0' || c > '9') return std::nullopt;
  return BridgeMessage{std::string(text.substr(0, space)), text.substr(space + 1)};
}

// The view refers to a constant, so it stays valid for the life of the process.
std::string_view web_view_bridge_script() {
  return kScript;
}

} // namespace corvane::shell::windows
