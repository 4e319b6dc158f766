// How the bridge reads JSON that page script wrote: nlohmann's reader, with two
// mends. JSON.stringify writes a lone UTF-16 surrogate (half of a pair cut by
// String.prototype.slice) as an escape such as "\ud83d", which has no UTF-8 form;
// it is read as U+FFFD, as a browser's own decoder would. And nesting is bounded,
// so that no page holds the event loop with a deep text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvane::bridge {

// Deeper than anything a page command needs; the batch framing is two levels.
inline constexpr std::size_t kMaxJsonDepth = 64;

// `json` with every escape of a lone surrogate replaced by "\ufffd" (same length).
// Returns `json` itself when there is none, else a view of `mended`.
std::string_view mend_lone_surrogates(std::string_view json, std::string& mended);

// Runs nlohmann's SAX reader over the mended text. The handler bounds the depth.
template <class Handler> bool read_json(std::string_view json, Handler& handler) {
  std::string mended;
  const std::string_view text = mend_lone_surrogates(json, mended);
  try {
    return nlohmann::json::sax_parse(text.begin(), text.end(), &handler);
  } catch (const std::exception&) {
    return false;
  }
}

} // namespace corvane::bridge
