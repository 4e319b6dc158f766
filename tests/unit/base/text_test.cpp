/*
 * Checks the UTF-8 and ASCII helpers, mainly by comparison with a second decoder. A reference
 * state machine and a loop over next_utf8 read the same bytes; expect_agrees wants equal scalars
 * from both, and wants is_valid_utf8 to hold exactly when the reference saw no error. Short
 * strings tried exhaustively and seeded random ones feed that comparison. The remaining tests take
 * single scalars through append_utf8 and back, and pin the letter-case and hex-digit helpers.
 */
#include "base/text.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace corvane::text {
namespace {

// The WHATWG UTF-8 decoder, step by step (https://encoding.spec.whatwg.org/#utf-8-decoder),
// as the reference for every walker built on next_utf8.
std::u32string whatwg_decode(std::string_view s, bool& error) {
  error = false;
  std::u32string out;
  char32_t code_point = 0;
  int needed = 0, seen = 0;
  // Range allowed for the next continuation byte. Some lead bytes narrow it to shut out overlong
  // forms, surrogates and values above U+10FFFF: after E0 it starts at A0, so E0 80 is an error.
  unsigned lower = 0x80, upper = 0xBF;
  // Runs one step past the last byte, so a sequence still open at the end yields one U+FFFD: E2 82
  // alone gives exactly one.
  for (std::size_t i = 0; i <= s.size();) {
    if (i == s.size()) {
      if (needed != 0) out += U'\uFFFD', error = true;
      break;
    }
    const auto byte = static_cast<unsigned char>(s[i]);
    if (needed == 0) {
      ++i;
      if (byte <= 0x7F) {
        out += byte;
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1, code_point = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower = 0xA0;
        if (byte == 0xED) upper = 0x9F;
        needed = 2, code_point = byte & 0xF;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower = 0x90;
        if (byte == 0xF4) upper = 0x8F;
        needed = 3, code_point = byte & 0x7;
      } else {
        out += U'\uFFFD', error = true;
      }
      continue;
    }
    // ED A0 80 gives three U+FFFD: A0 exceeds the bound 9F set by ED, then A0 and 80 each fail as
    // lead bytes.
    if (byte < lower || byte > upper) {
      // Restore the byte to the stream: it starts the next sequence.
      code_point = 0, needed = 0, seen = 0, lower = 0x80, upper = 0xBF;
      out += U'\uFFFD', error = true;
      continue;
    }
    ++i;
    lower = 0x80, upper = 0xBF;
    // For E2 82 AC the value grows from 0x2 to 0x82 to 0x20AC.
    code_point = (code_point << 6) | (byte & 0x3F);
    if (++seen == needed) {
      out += code_point;
      code_point = 0, needed = 0, seen = 0;
    }
  }
  return out;
}

std::u32string walk(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Sequence next = next_utf8(s, i);
    // Each step must consume a byte, or this loop would not end.
    EXPECT_GE(next.length, 1u);
    out += next.scalar;
    i += next.length;
  }
  return out;
}

void expect_agrees(std::string_view s) {
  bool error = false;
  const std::u32string expected = whatwg_decode(s, error);
  ASSERT_EQ(walk(s), expected) << testing::PrintToString(std::string(s));
  ASSERT_EQ(is_valid_utf8(s), !error) << testing::PrintToString(std::string(s));
}

TEST(Utf8, AgreesWithTheStandardDecoderOnEveryStringUpToThreeBytes) {
  std::string s;
  for (int a = 0; a < 256; ++a) {
    expect_agrees(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) {
      expect_agrees(std::string{static_cast<char>(a), static_cast<char>(b)});
      // Three-byte strings only where the first byte starts a multi-byte sequence: the
      // rest repeat what the shorter strings showed.
      if (a < 0xC0) continue;
      for (int c = 0; c < 256; ++c)
        expect_agrees(
            std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
    }
  }
}

TEST(Utf8, AgreesWithTheStandardDecoderOnRandomStrings) {
  std::mt19937 random(42);
  // Bytes weighted towards lead and continuation bytes, where decoders go wrong.
  constexpr unsigned char kBytes[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                      0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  // Both bounds are inclusive, hence the minus one.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kBytes - 1), length(1, 8);
  for (int n = 0; n < 200000; ++n) {
    std::string s(length(random), '\0');
    for (char& c : s)
      c = static_cast<char>(kBytes[pick(random)]);
    expect_agrees(s);
  }
}

TEST(Utf8, AppendsEveryScalarValueAsItsEncoding) {
  // Covers encodings of one to four bytes. For U+FFFD only the valid flag tells the real character
  // from a replaced error.
  for (char32_t c : {U'\0', U'A', U'\u00e9', U'\u20ac', U'\uFFFD', U'\U0001F600', U'\U0010FFFF'}) {
    std::string out;
    append_utf8(out, c);
    const Utf8Sequence back = next_utf8(out, 0);
    EXPECT_TRUE(back.valid);
    EXPECT_EQ(back.scalar, c);
    EXPECT_EQ(back.length, out.size());
  }
}

TEST(Ascii, CaseAndHexDigits) {
  EXPECT_TRUE(ascii_equals_lower("HTTPS", "https"));
  EXPECT_FALSE(ascii_equals_lower("HTTPS:", "https"));
  EXPECT_TRUE(ascii_starts_with_lower("/API/keys", "/api"));
  EXPECT_FALSE(ascii_starts_with_lower("/ap", "/api"));
  // Only ASCII letters change case: a UTF-8 byte is never taken for one.
  EXPECT_EQ(ascii_lower('\xC9'), '\xC9');
  EXPECT_EQ(hex_value('0'), 0);
  EXPECT_EQ(hex_value('f'), 15);
  EXPECT_EQ(hex_value('F'), 15);
  // Neighbours of the accepted ranges, and 0xB0, which is '0' with the high bit set.
  for (char c : {'g', 'G', '/', ':', '@', '`', '\xB0'})
    EXPECT_EQ(hex_value(c), -1) << c;
}

} // namespace
} // namespace corvane::text
