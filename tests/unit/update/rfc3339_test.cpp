/*
 * Checks which texts is_rfc3339_date_time accepts, using one table of valid and invalid
 * date-times. The whole text has to match, so a single trailing space is enough for refusal.
 */
#include <gtest/gtest.h>

#include "update/rfc3339.hpp"

namespace corvane::update {
namespace {

TEST(Rfc3339, AcceptsDateTimesAndRefusesTheRest) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  // Several entries stand on either side of a limit: second 60 passes and 61 does not, offset
  // 23:59 passes and 24:00 does not. The day is checked against its month and year, so April 31
  // fails and February 29 needs a leap year. Fields have fixed widths: "26" for the year or "1"
  // for the month is refused.
  constexpr Case kCases[] = {
      {"2026-12-18T12:00:00Z", true},
      {"2026-12-18t12:00:00z", true},
      {"2026-12-18T12:00:00.123456Z", true},
      {"2026-12-18T12:00:00+01:00", true},
      {"2026-12-18T12:00:00-23:59", true},
      {"2024-02-29T00:00:00Z", true},  // leap year
      {"2000-02-29T00:00:00Z", true},  // divisible by 400
      {"2016-12-31T23:59:60Z", true},  // leap second
      {"1900-02-29T00:00:00Z", false}, // divisible by 100, not by 400
      {"2026-02-29T00:00:00Z", false},
      {"2026-04-31T00:00:00Z", false},
      {"2026-13-01T00:00:00Z", false},
      {"2026-00-01T00:00:00Z", false},
      {"2026-01-00T00:00:00Z", false},
      {"2026-12-18T24:00:00Z", false},
      {"2026-12-18T12:60:00Z", false},
      {"2026-12-18T12:00:61Z", false},
      {"2026-12-18T12:00:00", false},   // no offset
      {"2026-12-18 12:00:00Z", false},  // a space instead of "T"
      {"2026-12-18", false},            // a date alone
      {"2026-12-18T12:00Z", false},     // no seconds
      {"2026-12-18T12:00:00.Z", false}, // an empty fraction
      {"2026-12-18T12:00:00+0100", false},
      {"2026-12-18T12:00:00+24:00", false},
      {"2026-12-18T12:00:00Z ", false},
      {"26-12-18T12:00:00Z", false},
      {"2026-1-18T12:00:00Z", false},
      {"", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(is_rfc3339_date_time(c.text), c.valid) << c.text;
}

} // namespace
} // namespace corvane::update
