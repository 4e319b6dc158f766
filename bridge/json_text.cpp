#include "bridge/json_text.hpp"

namespace corvane::bridge {
namespace {

// The code unit of a "\uXXXX" escape at `at`, or -1 when there is none.
long escape_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high(long unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(long unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

// Escapes occur only inside strings; outside them a backslash makes the text
// invalid whatever follows, so the scan needs no string state, only to step over
// each escape as a whole ("\\" included).
std::string_view mend_lone_surrogates(std::string_view json, std::string& mended) {
  bool copied = false;
  for (std::size_t at = json.find('\\'); at != std::string_view::npos; at = json.find('\\', at)) {
    const long unit = escape_at(json, at);
    if (unit < 0) {
      at += 2;
      continue;
    }
    if (is_high(unit) && is_low(escape_at(json, at + 6))) {
      at += 12;
      continue;
    }
    if (is_high(unit) || is_low(unit)) {
      if (!copied) mended.assign(json);
      copied = true;
      mended.replace(at + 2, 4, "fffd");
    }
    at += 6;
  }
  return copied ? std::string_view(mended) : json;
}

} // namespace corvane::bridge
