#include "update/rfc3339.hpp"

namespace corvane::update {

namespace {

// Reads exactly `n` digits at `pos` into `out` and advances; false when they are not there.
bool digits(std::string_view s, std::size_t& pos, std::size_t n, int& out) {
  if (s.size() - pos < n) return false;
  out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += n;
  return true;
}

bool literal(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// RFC 3339, section 5.7 and appendix C.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

// https://www.rfc-editor.org/rfc/rfc3339#section-5.6
//   date-time = full-date "T" full-time ; "T" and "Z" in either case (section 5.6, note)
bool is_rfc3339_date_time(std::string_view s) {
  std::size_t pos = 0;
  int year, month, day, hour, minute, second;
  // full-date = date-fullyear "-" date-month "-" date-mday
  if (!digits(s, pos, 4, year) || !literal(s, pos, '-') || !digits(s, pos, 2, month) ||
      !literal(s, pos, '-') || !digits(s, pos, 2, day))
    return false;
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  if (pos >= s.size() || (s[pos] != 'T' && s[pos] != 't')) return false;
  ++pos;
  // partial-time = time-hour ":" time-minute ":" time-second [time-secfrac]
  if (!digits(s, pos, 2, hour) || !literal(s, pos, ':') || !digits(s, pos, 2, minute) ||
      !literal(s, pos, ':') || !digits(s, pos, 2, second))
    return false;
  // A leap second (60) is allowed in any minute; the check against the leap-second
  // table is left to whoever reads the date, as section 5.7 says.
  if (hour > 23 || minute > 59 || second > 60) return false;
  if (literal(s, pos, '.')) {
    int digit;
    if (!digits(s, pos, 1, digit)) return false;
    while (digits(s, pos, 1, digit)) {
    }
  }
  // time-offset = "Z" / time-numoffset ; time-numoffset = ("+" / "-") hour ":" minute
  if (pos >= s.size()) return false;
  if (s[pos] == 'Z' || s[pos] == 'z') return pos + 1 == s.size();
  if (s[pos] != '+' && s[pos] != '-') return false;
  ++pos;
  int offset_hour, offset_minute;
  if (!digits(s, pos, 2, offset_hour) || !literal(s, pos, ':') || !digits(s, pos, 2, offset_minute))
    return false;
  return offset_hour <= 23 && offset_minute <= 59 && pos == s.size();
}

} // namespace corvane::update
