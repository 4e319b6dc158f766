#include "desktop/notification_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane::desktop {
namespace {

struct CleanCase {
  const char* what;
  std::string text;
  std::size_t limit;
  std::optional<std::string> expected;
};

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

TEST(CleanText, RemovesTrimsAndCuts) {
  const std::string letters119 = repeated("a", 119);
  const CleanCase cases[] = {
      {"controls and spaces around a word", "  Hello\n ", kTitleLimit, "Hello"},
      {"only spaces and controls", "  \t\r\n\x7f \x01  ", kBodyLimit, std::nullopt},
      {"empty", "", kTitleLimit, std::nullopt},
      {"a tab between letters is removed, not spaced", "a\tb", kTitleLimit, "ab"},
      {"DEL and C1 controls",
       "a\x7f"
       "b\u0080c\u009f"
       "d\u00a0e",
       kTitleLimit, "abcd\u00a0e"},
      {"runs of inner spaces stay", "a   b", kTitleLimit, "a   b"},
      {"no-break and ideographic spaces at the ends", "\u00a0\u3000a\u00a0b\u2028\u205f",
       kTitleLimit, "a\u00a0b"},
      {"U+0085 is a C1 control as well as white space", "\u0085a\u0085b", kTitleLimit, "ab"},
      {"title of 200 letters", repeated("x", 200), kTitleLimit, repeated("x", 120)},
      {"body of 600 letters", repeated("y", 600), kBodyLimit, repeated("y", 500)},
      {"cut after a space keeps the space", letters119 + " tail", kTitleLimit, letters119 + " "},
      {"trailing spaces go before the cut", letters119 + "      ", kTitleLimit, letters119},
      {"a non-BMP character counts as one", repeated("\U0001F600", 121), kTitleLimit,
       repeated("\U0001F600", 120)},
      {"removed characters do not count", repeated("\x01z", 130), kTitleLimit, repeated("z", 120)},
      {"a joined emoji may be cut between its code points",
       letters119 + "\U0001F469\u200D\U0001F4BB", kTitleLimit, letters119 + "\U0001F469"},
      {"a lone continuation byte",
       "a\x80"
       "b",
       kTitleLimit,
       "a\uFFFD"
       "b"},
      {"a truncated sequence, then ASCII",
       "a\xE2\x82"
       "b",
       kTitleLimit,
       "a\uFFFD"
       "b"},
      {"an encoded surrogate", "\xED\xA0\x80", kTitleLimit, "\uFFFD\uFFFD\uFFFD"},
      {"an overlong slash", "\xC0\xAF", kTitleLimit, "\uFFFD\uFFFD"},
      {"a C1 control encoded overlong is not smuggled in", "\xC1\x85x", kTitleLimit,
       "\uFFFD\uFFFDx"},
  };
  for (const CleanCase& c : cases) {
    EXPECT_EQ(clean_text(c.text, c.limit), c.expected) << c.what;
  }
}

// The standard Notification's texts keep everything but what lies past the limit.
TEST(CutText, KeepsTheFirstScalarValuesAndNothingElseChanges) {
  struct Case {
    std::string_view text;
    std::size_t limit;
    std::string_view cut;
  };
  constexpr Case kCases[] = {
      {"  a\tb\n ", 100, "  a\tb\n "},
      {"abcdef", 3, "abc"},
      {"\U0001F600\U0001F600x", 2, "\U0001F600\U0001F600"},
      {"\u00e9\u00e9", 1, "\u00e9"},
      {"\xED\xA0\x80"
       "ab",
       4,
       "\uFFFD\uFFFD\uFFFD"
       "a"},
      {"a\xF0\x9F", 5, "a\uFFFD"},
      {"", 5, ""},
      {"abc", 0, ""},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(cut_text(c.text, c.limit), c.cut) << c.text << " / " << c.limit;
}

TEST(DropNotification, OnlyWhenSurelyFocusedAndVisible) {
  struct Case {
    Result<bool> focused;
    Result<bool> visible;
    bool drop;
  };
  const Case cases[] = {
      {true, true, true},
      {true, false, false},
      {false, true, false},
      {false, false, false},
      {fail("no focus answer"), true, false},
      {true, fail("no visibility answer"), false},
      {fail("no focus answer"), fail("no visibility answer"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drop_notification(c.focused, c.visible), c.drop)
        << "focused " << (c.focused.ok() ? std::to_string(c.focused.value()) : "failed")
        << ", visible " << (c.visible.ok() ? std::to_string(c.visible.value()) : "failed");
  }
}

} // namespace
} // namespace corvane::desktop
