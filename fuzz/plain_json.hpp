// A plain JSON reader's view of a text, for holding the strict readers of page input
// against: nlohmann's DOM of the text as written, and of the text with every lone
// surrogate escape written as "\ufffd". Ours reads such an escape as U+FFFD, which the
// plain reader refuses; the mending here is independent of the readers' own.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "bridge/errors.hpp"

namespace corvane::fuzz {

// The UTF-16 code unit of the "\uXXXX" escape at `at`, if there is one.
inline std::optional<unsigned> escape_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (char c : text.substr(at + 2, 4)) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

inline bool is_high(unsigned unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
inline bool is_low(unsigned unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// `text` with every lone surrogate escape replaced by "\ufffd". A backslash outside a
// string makes the text unreadable whatever follows it, so escapes are read as pairs
// throughout.
inline std::string lone_surrogates_replaced(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != '\\') {
      out += text[at++];
      continue;
    }
    const auto unit = escape_at(text, at);
    if (!unit) {
      out += text.substr(at, 2);
      at += 2;
    } else if (is_high(*unit) && escape_at(text, at + 6) && is_low(*escape_at(text, at + 6))) {
      out += text.substr(at, 12);
      at += 12;
    } else if (is_high(*unit) || is_low(*unit)) {
      out += "\\ufffd";
      at += 6;
    } else {
      out += text.substr(at, 6);
      at += 6;
    }
  }
  return out;
}

struct Plain {
  nlohmann::json as_written; // discarded when refused
  nlohmann::json mended;     // lone surrogate escapes as "\ufffd"
};

inline Plain read_plain(std::string_view text) {
  // No JSON text holds a NUL byte, where nlohmann's reader would end the text.
  if (text.find('\0') != std::string_view::npos)
    return {nlohmann::json::value_t::discarded, nlohmann::json::value_t::discarded};
  return {nlohmann::json::parse(text, nullptr, false),
          nlohmann::json::parse(lone_surrogates_replaced(text), nullptr, false)};
}

// A strict reader of a command's arguments refuses as not an object only what the
// plain reader does not read as one, and for any other fault but nesting only what it
// reads as an object.
inline void check_refusal(const std::string& message, std::string_view command,
                          const Plain& plain) {
  if (message == bridge::too_deep_text(command, json::kMaxJsonDepth)) return;
  const bool not_an_object = message == bridge::not_an_object_text(command);
  if (not_an_object && plain.as_written.is_object()) std::abort();
  if (!not_an_object && !plain.mended.is_object()) std::abort();
}

} // namespace corvane::fuzz
