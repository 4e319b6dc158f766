/*
 * Checks version parsing, ordering and the decision to update. parse_semver accepts the strict
 * grammar, compare orders two parsed versions, and evaluate_manifest applies that order to a
 * manifest and the running version. Build metadata takes part in the order here, which decides
 * whether a rebuilt version counts as an update.
 */
#include <gtest/gtest.h>

#include "update/manifest.hpp"
#include "update/semver.hpp"

namespace corvane::update {
namespace {

// Reduces a comparison result to -1, 0 or 1, so the tests rely on its sign and not its size: for
// -3 it computes 0 - 1 = -1.
int sign(int v) {
  return (v > 0) - (v < 0);
}

TEST(SemVer, ParsesOnlyTheStrictGrammar) {
  struct Case {
    std::string_view text;
    bool valid;
  };
  // A leading zero is refused in the three main numbers and in a numeric pre-release identifier,
  // but allowed in build metadata, as "1.0.0+001" shows. The 20-digit number exceeds the 64-bit
  // maximum of 18446744073709551615 and must fail instead of wrapping round.
  constexpr Case kCases[] = {
      {"0.1.0", true},       {"1.2.3-alpha.1+build.5", true},
      {"1.0.0-0.3.7", true}, {"1.0.0-x-y-z.--", true},
      {"1.0.0+001", true},   {"1.0.0-alpha+beta", true},
      {"1.2", false},        {"1.2.3.4", false},
      {"01.2.3", false},     {"1.02.3", false},
      {"1.2.03", false},     {"1.2.3-01", false},
      {"1.2.3-", false},     {"1.2.3+", false},
      {"1.2.3-a..b", false}, {"1.2.3-a_b", false},
      {"", false},           {"v1.2.3", false},
      {" 1.2.3", false},     {"1.2.3 ", false},
      {"-1.2.3", false},     {"99999999999999999999.0.0", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(parse_semver(c.text).has_value(), c.valid) << c.text;
  // Converting back to text keeps the leading zero in "07", although comparison ignores it.
  EXPECT_EQ(parse_semver("1.2.3-rc.1+b.07")->to_string(), "1.2.3-rc.1+b.07");
}

TEST(SemVer, OrdersByPrecedenceWithBuildMetadataLast) {
  // Each list is in strictly increasing order.
  const std::vector<std::vector<std::string_view>> kChains = {
      // semver.org, item 11.
      {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
       "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"},
      {"1.9.0", "1.10.0", "1.11.0", "2.0.0", "2.1.0", "2.1.1"},
      // Numeric identifiers below alphanumeric ones, compared by value, not by text.
      {"1.0.0-2", "1.0.0-10", "1.0.0-1a", "1.0.0-a"},
      // Alphanumeric identifiers byte by byte: upper case before lower case.
      {"1.0.0-Beta", "1.0.0-alpha"},
      // Build metadata decides last; none first, then as identifiers are compared.
      {"0.1.0", "0.1.0+build.5", "0.1.0+build.10", "0.1.0+build.a"},
      {"1.0.0-rc.1+zzz", "1.0.0"},
  };
  // Compares every pair in both directions and each version with itself, so the chain of eight
  // gives 64 checks. This catches an order that holds only between neighbours or in one direction.
  for (const auto& chain : kChains)
    for (std::size_t i = 0; i < chain.size(); ++i)
      for (std::size_t j = 0; j < chain.size(); ++j)
        EXPECT_EQ(sign(compare(*parse_semver(chain[i]), *parse_semver(chain[j]))),
                  i < j ? -1 : (i > j ? 1 : 0))
            << chain[i] << " vs " << chain[j];
  // Build numbers with leading zeros are the same number.
  EXPECT_EQ(compare(*parse_semver("1.0.0+007"), *parse_semver("1.0.0+7")), 0);
}

TEST(SemVer, UpdatesOnlyToAStrictlyLaterVersion) {
  struct Case {
    std::string_view version;
    bool update;
  };
  // The running version is 0.1.0. Its own release candidate is earlier and is not offered, while
  // "0.1.0+build.5" is later through its metadata alone. Leading "v" letters do not make a version
  // newer.
  constexpr Case kCases[] = {
      {"0.1.0", false},       {"v0.1.0", false},       {"vv0.1.0", false},
      {"0.0.9", false},       {"0.1.0-rc.1", false},   {"0.1.1", true},
      {"0.2.0-beta.1", true}, {"0.1.0+build.5", true}, {"v1.0.0", true},
  };
  for (const auto& c : kCases) {
    const std::string manifest = R"({"version":")" + std::string(c.version) +
                                 R"(","url":"https://r.example/i.exe","signature":"s"})";
    auto result = evaluate_manifest(manifest, "0.1.0");
    ASSERT_TRUE(result) << c.version << ": " << result.error().message;
    // There are two layers: the outer result tells whether the manifest could be evaluated, the
    // inner optional whether it holds an update. Having no update is therefore not an error.
    EXPECT_EQ(result->has_value(), c.update) << c.version;
  }
}

} // namespace
} // namespace corvane::update
