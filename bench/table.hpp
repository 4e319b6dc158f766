// Rows of the `make bench` table: a figure as the median of its rounds with their
// range, beside what it is compared with and the ratio of the two medians.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace corvane::bench {

struct Spread {
  double median = 0, min = 0, max = 0;
  std::size_t rounds = 0;
};

inline Spread spread(std::vector<double> values) {
  Spread s;
  s.rounds = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  s.median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  s.min = values.front();
  s.max = values.back();
  return s;
}

// "12.3 ms (11.0-15.2)": precision follows the size of the figure.
inline std::string figure(const Spread& s, const char* unit) {
  if (s.rounds == 0) return "not measured";
  const auto one = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, v >= 100 ? "%.0f" : v >= 10 ? "%.1f" : "%.2f", v);
    return std::string(text);
  };
  return one(s.median) + " " + unit + " (" + one(s.min) + "-" + one(s.max) + ")";
}

inline std::string ratio(const Spread& ours, const Spread& theirs) {
  if (ours.rounds == 0 || theirs.rounds == 0 || theirs.median == 0) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.2fx", ours.median / theirs.median);
  return text;
}

// A goal and whether the figure meets it: "<= 0.9x (met)".
inline std::string verdict(const std::string& goal, bool measured, bool met) {
  return goal + (!measured ? " (not measured)" : met ? " (met)" : " (missed)");
}

// A goal on the ratio of the two medians.
inline std::string ratio_goal(const Spread& ours, const Spread& theirs, double limit) {
  char text[32];
  std::snprintf(text, sizeof text, "<= %.*fx", limit * 10 == std::round(limit * 10) ? 1 : 2, limit);
  const bool measured = ours.rounds > 0 && theirs.rounds > 0;
  return verdict(text, measured, ours.median <= limit * theirs.median);
}

// One line of the table; the driver prints the header.
inline void row(const std::string& what, const std::string& ours, const std::string& compared,
                const std::string& ratio_text, const std::string& goal) {
  std::printf("| %s | %s | %s | %s | %s |\n", what.c_str(), ours.c_str(), compared.c_str(),
              ratio_text.c_str(), goal.c_str());
  std::fflush(stdout);
}

} // namespace corvane::bench
