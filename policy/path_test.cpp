#include "policy/path_test.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane::policy {
namespace {

constexpr std::size_t max_path_text_bytes = 2048;

// Server areas that are not pages for the window: API endpoints, the hand-off
// endpoint, embeddable widgets, the admin console, the framework's build output.
// Each is a first path segment, matched whole and in any case: "/api" and
// "/API/keys" are refused, "/apis" is a page.
constexpr std::array<std::string_view, 5> blocked_first_segments = {
    "app-handoff", "api", "embed", "admin", "_next",
};

constexpr bool is_lower_case(std::string_view name) {
  return std::ranges::none_of(name, [](char c) { return c >= 'A' && c <= 'Z'; });
}
// The decoded segment is lower-cased once and then compared byte for byte.
static_assert(std::ranges::all_of(blocked_first_segments, is_lower_case));

constexpr std::size_t longest_blocked_segment =
    std::ranges::max(blocked_first_segments, {}, &std::string_view::size).size();

// How the scan treats a byte of the text as written.
enum class ByteClass : std::uint8_t {
  plain,     // ASCII that stands for itself, "." included
  slash,     // ends a segment
  percent,   // starts an escape
  non_ascii, // part of a UTF-8 sequence
  path_end,  // "?" or "#": the query and the fragment are the page's business
  refused,
};

// Controls and spaces, backslash and DEL. The URL parser would strip or rewrite
// them (tabs and newlines vanish, a backslash becomes "/"), so the address opened
// would not be the text we examined.
constexpr bool is_refused_byte(unsigned char c) {
  return (c <= 0x20) | (c == 0x5c) | (c == 0x7f);
}

constexpr ByteClass class_of(unsigned char byte) {
  if (is_refused_byte(byte)) return ByteClass::refused;
  if (byte >= 0x80) return ByteClass::non_ascii;
  if (byte == '/') return ByteClass::slash;
  if (byte == '%') return ByteClass::percent;
  if (byte == '?' || byte == '#') return ByteClass::path_end;
  return ByteClass::plain;
}

constexpr std::array<ByteClass, 256> byte_classes = [] {
  std::array<ByteClass, 256> classes{};
  for (int c = 0; c < 256; ++c)
    classes[c] = class_of(static_cast<unsigned char>(c));
  return classes;
}();

constexpr ByteClass byte_class(char c) {
  return byte_classes[static_cast<unsigned char>(c)];
}

// The decoded path must be UTF-8 as text::is_valid_utf8 reads it (the Unicode
// Standard's table 3-7, "Well-Formed UTF-8 Byte Sequences": no overlong forms, no
// surrogates, nothing above U+10FFFF). Checked while decoding, by a shift-based
// automaton: a state is a bit offset into a byte's row, and the row holds the next
// state at every offset. A step is a load that does not wait for the previous step,
// and a shift.
enum Utf8State : unsigned {
  accept = 0, // between sequences
  reject = 6, // stays rejected
  tail_1 = 12,
  tail_2 = 18,
  tail_3 = 24,
  after_e0 = 30, // A0..BF next: E0 80..9F would be overlong
  after_ed = 36, // 80..9F next: ED A0..BF would be a surrogate
  after_f0 = 42, // 90..BF next: F0 80..8F would be overlong
  after_f4 = 48, // 80..8F next: F4 90..BF would be above U+10FFFF
};
constexpr Utf8State utf8_states[] = {accept,   reject,   tail_1,   tail_2,  tail_3,
                                     after_e0, after_ed, after_f0, after_f4};

constexpr Utf8State next_utf8_state(Utf8State state, unsigned char byte) {
  const bool continuation = byte >= 0x80 && byte <= 0xbf;
  switch (state) {
  case accept:
    if (byte < 0x80) return accept;
    if (byte >= 0xc2 && byte <= 0xdf) return tail_1;
    if (byte == 0xe0) return after_e0;
    if (byte == 0xed) return after_ed;
    if (byte >= 0xe1 && byte <= 0xef) return tail_2;
    if (byte == 0xf0) return after_f0;
    if (byte >= 0xf1 && byte <= 0xf3) return tail_3;
    if (byte == 0xf4) return after_f4;
    return reject;
  case tail_1:
    return continuation ? accept : reject;
  case tail_2:
    return continuation ? tail_1 : reject;
  case tail_3:
    return continuation ? tail_2 : reject;
  case after_e0:
    return byte >= 0xa0 && byte <= 0xbf ? tail_1 : reject;
  case after_ed:
    return byte >= 0x80 && byte <= 0x9f ? tail_1 : reject;
  case after_f0:
    return byte >= 0x90 && byte <= 0xbf ? tail_2 : reject;
  case after_f4:
    return byte >= 0x80 && byte <= 0x8f ? tail_2 : reject;
  case reject:
    break;
  }
  return reject;
}

// Bytes that an escape must not decode to, whatever comes before them:
// - encoded ".", "/" and "\": servers and proxies disagree on whether to decode
//   them before routing, which is how dot segments and prefixes slip past checks;
// - the refused bytes, which the server would see once it decodes.
// With these refused, a decoded "/" or "." is always one written as such, so the
// dot segments and "//" of the decoded path are exactly those of the text.
constexpr bool is_refused_decoded_byte(unsigned char byte) {
  return is_refused_byte(byte) || byte == '.' || byte == '/';
}

// An escape's two digits as one index into the automaton's rows below: the byte
// they encode, or a value past the bytes when either is not a hexadecimal digit. A
// "%" not followed by two hexadecimal digits gives nothing: we cannot know what a
// server makes of it. "?" and "#" are not digits, so an escape cut short by the
// query is refused too.
constexpr std::uint32_t not_a_digit = 0x100;

constexpr std::array<std::uint32_t, 256> digit_values(int weight) {
  std::array<std::uint32_t, 256> values{};
  for (int c = 0; c < 256; ++c) {
    const int digit = text::hex_value(static_cast<char>(c));
    values[c] = digit < 0 ? not_a_digit : static_cast<std::uint32_t>(digit * weight);
  }
  return values;
}
constexpr std::array<std::uint32_t, 256> high_digits = digit_values(16);
constexpr std::array<std::uint32_t, 256> low_digits = digit_values(1);

constexpr std::size_t escape_index(char high, char low) {
  return high_digits[static_cast<unsigned char>(high)] |
         low_digits[static_cast<unsigned char>(low)];
}

// The automaton's rows for what reaches it: bytes decoded from escapes, non-ASCII
// bytes as written, and malformed escapes, which reject. ASCII written as such only
// needs the automaton to be between sequences.
constexpr std::array<std::uint64_t, 2 * not_a_digit> decoding_rows = [] {
  std::array<std::uint64_t, 2 * not_a_digit> rows{};
  for (std::size_t index = 0; index < rows.size(); ++index) {
    for (const Utf8State state : utf8_states) {
      const bool refused =
          index >= not_a_digit || is_refused_decoded_byte(static_cast<unsigned char>(index));
      const Utf8State next =
          refused ? reject : next_utf8_state(state, static_cast<unsigned char>(index));
      rows[index] |= std::uint64_t{next} << state;
    }
  }
  return rows;
}();

// The state is the low six bits; the bits above are left over from the row. Not
// masking them off saves an instruction per step: the mask in the shift is free on
// x86, whose shifts take the count modulo 64.
using Utf8Automaton = std::uint64_t;

constexpr Utf8Automaton next_state(Utf8Automaton automaton, std::size_t index) {
  return decoding_rows[index] >> (automaton & 63);
}

constexpr bool between_sequences(Utf8Automaton automaton) {
  return (automaton & 63) == accept;
}

// Whether the segment that ends before text[end] (at "/" or the path's end) is
// "." or "..", which the URL parser or the server would resolve away, so that the
// page opened would not be the path we examined. ".well-known" or "..." are
// ordinary names. The text starts with "/", so a dot at end - 1 has a byte before it.
bool ends_dot_segment(std::string_view text, std::size_t end) {
  if (text[end - 1] != '.') return false;
  return text[end - 2] == '/' || (text[end - 2] == '.' && text[end - 3] == '/');
}

// The bytes that a blocked first segment can start with as written: its first
// letter in either case, or an escape.
constexpr std::array<bool, 256> blocked_segment_starts = [] {
  std::array<bool, 256> starts{};
  for (const std::string_view name : blocked_first_segments) {
    starts[static_cast<unsigned char>(name.front())] = true;
    if (name.front() >= 'a' && name.front() <= 'z') {
      starts[static_cast<unsigned char>(name.front() - ('a' - 'A'))] = true;
    }
  }
  starts['%'] = true;
  return starts;
}();

// Servers route on the decoded path, so "/%61pi/keys" is under "/api". Anything
// malformed gives "not blocked" here: the scan refuses it anyway.
bool first_segment_is_blocked(std::string_view text) {
  // Most first segments differ from every blocked one in their first byte.
  if (text.size() < 2 || !blocked_segment_starts[static_cast<unsigned char>(text[1])]) {
    return false;
  }
  std::array<char, longest_blocked_segment> segment;
  std::size_t length = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '/' || c == '?' || c == '#') break;
    if (length == segment.size()) return false;
    if (c == '%') {
      if (text.size() - i < 3) return false;
      const std::size_t value = escape_index(text[i + 1], text[i + 2]);
      if (value >= not_a_digit) return false;
      c = static_cast<char>(value);
      i += 2;
    }
    segment[length++] = text::ascii_lower(c);
  }
  const std::string_view name(segment.data(), length);
  return std::ranges::find(blocked_first_segments, name) != blocked_first_segments.end();
}

bool has_refused_byte(std::string_view text) {
  // Accumulated without an early exit: a refusal is rare, and the loop then
  // vectorises.
  unsigned char found = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    found |= is_refused_byte(static_cast<unsigned char>(text[i]));
  }
  return found != 0;
}

} // namespace

bool path_test(std::string_view path_text) {
  if (path_text.empty() || path_text.size() > max_path_text_bytes) return false;
  if (path_text.front() != '/') return false;
  if (first_segment_is_blocked(path_text)) return false;

  // One pass over the path part decodes it, validates the decoded bytes as UTF-8 and
  // finds "//" and dot segments; runs of plain ASCII are skipped whole.
  Utf8Automaton utf8 = accept;
  std::size_t i = 1;
  while (i < path_text.size()) {
    switch (byte_class(path_text[i])) {
    case ByteClass::plain:
      if (!between_sequences(utf8)) return false;
      do {
        ++i;
      } while (i < path_text.size() && byte_class(path_text[i]) == ByteClass::plain);
      continue;
    case ByteClass::slash:
      // "//host/x" at the start is a network-path reference that would leave the
      // production origin; "//" further on is a segment that servers collapse.
      if (!between_sequences(utf8) || path_text[i - 1] == '/' || ends_dot_segment(path_text, i)) {
        return false;
      }
      ++i;
      continue;
    case ByteClass::percent: {
      // Escapes come in runs (a non-ASCII name is two to four of them per
      // character), so a run is decoded without going back to the byte classes. A
      // malformed escape leaves the automaton rejecting, which nothing after it
      // undoes. An escape that starts before whole_escapes_end is whole (i >= 1
      // here, so the text has two bytes at least).
      const std::size_t whole_escapes_end = path_text.size() - 2;
      while (i < whole_escapes_end && path_text[i] == '%') {
        utf8 = next_state(utf8, escape_index(path_text[i + 1], path_text[i + 2]));
        i += 3;
      }
      if (i < path_text.size() && path_text[i] == '%') return false; // cut short by the end
      continue;
    }
    case ByteClass::non_ascii:
      utf8 = next_state(utf8, static_cast<unsigned char>(path_text[i]));
      ++i;
      continue;
    case ByteClass::path_end:
      break;
    case ByteClass::refused:
      return false;
    }
    break;
  }
  if (!between_sequences(utf8) || ends_dot_segment(path_text, i)) return false;
  return !has_refused_byte(path_text.substr(i));
}

} // namespace corvane::policy
