// How JSON that page script wrote is read: nlohmann's reader, with three mends.
// nlohmann takes a NUL byte for the end of the text, so that `{"count":3}`, a NUL and
// anything at all would read as the first object: a text holding one is refused
// (JSON.stringify writes NUL as "\u0000"). JSON.stringify writes a lone UTF-16
// surrogate (half of a pair cut by String.prototype.slice) as an escape such as
// "\ud83d", which has no UTF-8 form; it is read as U+FFFD, as a browser's own decoder
// would. And nesting is bounded, so that no page holds the event loop with a deep text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace corvane::json {

// Deeper than anything a page command needs; the batch framing is two levels.
inline constexpr std::size_t kMaxJsonDepth = 64;

// `json` with every escape of a lone surrogate replaced by "\ufffd" (same length).
// Returns `json` itself when there is none, else a view of `mended`.
std::string_view mend_lone_surrogates(std::string_view json, std::string& mended);

// Runs nlohmann's SAX reader over the mended text; false for a text with a NUL byte.
// The handler bounds the depth.
template <class Handler> bool read_json(std::string_view json, Handler& handler) {
  if (json.find('\0') != std::string_view::npos) return false;
  std::string mended;
  const std::string_view text = mend_lone_surrogates(json, mended);
  try {
    return nlohmann::json::sax_parse(text.begin(), text.end(), &handler);
  } catch (const std::exception&) {
    return false;
  }
}

} // namespace corvane::json
