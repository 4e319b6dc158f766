// Our parser against Node.js's built-in URL on a few thousand inputs made by mutating the
// WPT inputs: the href must be the same, or both must fail.
#include "url/url.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using corvane::url::Url;
using nlohmann::json;

// One parser input. Without a base the input is parsed alone, which differs from an empty base
// string.
struct Case {
  std::string input;
  std::optional<std::string> base;
};

// What gets inserted: the code points that steer the parser, and hosts and ports in their
// many spellings.
constexpr std::string_view kInsertions[] = {
    "%",
    "%2e",
    "%2E.",
    "%41",
    "%zz",
    "%00",
    "\\",
    "@",
    ":",
    "::",
    "/",
    "//",
    "?",
    "#",
    "\t",
    "\n",
    " ",
    ".",
    "..",
    "[",
    "]",
    "|",
    "^",
    "'",
    "\"",
    "<",
    "`",
    "{",
    "\xC3\xA9",
    "\xE2\x98\x83",
    "\xC2\xAD",
    "\xEF\xBC\xA1",
    "\xE3\x80\x82",
    "\xF0\x9F\x98\x80",
    ":0",
    ":80",
    ":443",
    ":8080",
    ":65535",
    ":65536",
    ":0x50",
    "C:",
    "c|",
    "user:pw@",
};
constexpr std::string_view kHosts[] = {
    "127.0.0.1",
    "0x7f.1",
    "127.1",
    "0300.0250.0.1",
    "4294967295",
    "4294967296",
    "1.2.3.4.5",
    "1.2.3.09",
    "0x",
    "1.2.3.4.",
    "[::1]",
    "[1:0::]",
    "[::ffff:1.2.3.4]",
    "[0:0:0:0:0:0:0:1]",
    "[1:2:3:4:5:6:7:8]",
    "[::1.2.3]",
    "[1::2::3]",
    "[FFFF::]",
    "EXAMPLE.com",
    "ex%41mple.com",
    "b\xC3\xBC"
    "cher.example",
    "xn--bcher-kva.example",
    "a..b",
    "",
};

// If the file can't be parsed, the result is no cases rather than an exception, and the size check
// in the test reports it.
std::vector<Case> wpt_cases() {
  std::ifstream file(std::string(CORVANE_WPT_DIR) + "/urltestdata.json");
  const json data = json::parse(file, nullptr, false);
  std::vector<Case> cases;
  for (const json& c : data) {
    // The WPT file mixes plain strings, used as comments, with its test objects.
    if (!c.is_object()) continue;
    // Indexing a const json needs the key to exist, so every object must have both "input" and
    // "base"; a null base means none.
    Case k{c["input"], std::nullopt};
    if (c["base"].is_string()) k.base = c["base"].get<std::string>();
    cases.push_back(std::move(k));
  }
  return cases;
}

// The benchmark's everyday addresses (bench/data/url-*.json; its WPT set is a part of the
// WPT data above): long paths and queries, where the parser copies runs of bytes at once.
std::vector<Case> bench_cases() {
  // Each file is an array of pairs, the input and then its base or null.
  std::vector<Case> cases;
  for (const char* name : {"service", "signin", "mailto-tel", "deep-links", "relative"}) {
    std::ifstream file(std::string(CORVANE_URL_SETS) + "/url-" + name + ".json");
    const json pairs = json::parse(file, nullptr, false);
    for (const json& pair : pairs) {
      Case k{pair[0], std::nullopt};
      if (pair[1].is_string()) k.base = pair[1].get<std::string>();
      cases.push_back(std::move(k));
    }
  }
  return cases;
}

// Offsets of code point starts, so that insertions keep the input valid UTF-8.
std::vector<std::size_t> boundaries(const std::string& s) {
  std::vector<std::size_t> out;
  // A byte of the form 10xxxxxx continues a code point and is skipped. The end of the string
  // counts too, so "éa" (C3 A9 61) gives 0, 2 and 3, and an empty string still gives 0.
  for (std::size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || (static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) out.push_back(i);
  return out;
}

// Makes `count` new cases, each a copy of a random seed with one to three edits; the base is left
// alone. The same seed repeats the same cases with the same standard library, since the
// distribution's algorithm is up to the library.
std::vector<Case> mutate(const std::vector<Case>& seeds, std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  // Gives an index from 0 to n - 1. n must not be 0, as n - 1 would wrap around; this is why the
  // seeds must not be empty.
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  std::vector<Case> out;
  while (out.size() < count) {
    Case c = seeds[pick(seeds.size())];
    const int edits = 1 + static_cast<int>(pick(3));
    for (int e = 0; e < edits; ++e) {
      // Worked out again for every edit, because the one before it shifted the offsets.
      const auto cuts = boundaries(c.input);
      const std::size_t at = cuts[pick(cuts.size())];
      // Two of the four values insert, so half of the edits are insertions and a quarter each are
      // host changes and deletions.
      switch (pick(4)) {
      case 0:
      case 1:
        c.input.insert(at, kInsertions[pick(std::size(kInsertions))]);
        break;
      case 2: {
        // Replace the host of an absolute input, or put one in front of a relative one.
        const std::size_t start = c.input.find("//");
        const std::string_view host = kHosts[pick(std::size(kHosts))];
        if (start == std::string::npos) {
          c.input = "http://" + std::string(host) + "/" + c.input;
        } else {
          const std::size_t end = c.input.find_first_of("/?#", start + 2);
          c.input.replace(start + 2, (end == std::string::npos ? c.input.size() : end) - start - 2,
                          host);
        }
        break;
      }
      default:
        // Drop a code point.
        if (cuts.size() > 1) {
          // The last cut is the end of the string, where no code point starts. In "aé" the cuts
          // are 0, 1 and 3, so i = 1 erases two bytes.
          const std::size_t i = pick(cuts.size() - 1);
          c.input.erase(cuts[i], cuts[i + 1] - cuts[i]);
        }
        break;
      }
    }
    out.push_back(std::move(c));
  }
  return out;
}

bool contains_xn_label(std::string_view s) {
  // Finds "xn--" anywhere, not just at the start of a label; setting bit 0x20 folds 'X' and 'N' to
  // lower case. Writing the bound as i + 4 avoids an unsigned wrap for short strings.
  for (std::size_t i = 0; i + 4 <= s.size(); ++i)
    if ((s[i] | 0x20) == 'x' && (s[i + 1] | 0x20) == 'n' && s[i + 2] == '-' && s[i + 3] == '-')
      return true;
  return false;
}

bool is_dot_segment(std::string_view s) {
  // The double dot is found by trying each split into two single dots, which covers mixed
  // spellings: "%2e." splits after three bytes into "%2e" and ".".
  auto dot = [](std::string_view p) { return p == "." || p == "%2e" || p == "%2E"; };
  if (dot(s)) return true;
  for (std::size_t i = 1; i < s.size(); ++i)
    if (dot(s.substr(0, i)) && dot(s.substr(i))) return true;
  return false;
}

// A segment that starts with '.' (or, for file URLs, with a letter and ':') without being a
// dot segment or a drive letter, and a dot segment after it.
bool dot_segment_after_dotted_name(std::string_view s) {
  bool dotted = false;
  std::size_t start = 0;
  // i runs to s.size() so that the last segment, which has no separator after it, is examined too.
  // In "/a/.b/../c" the segment ".b" sets the flag and ".." then returns true; "/a/../.b" has them
  // the other way round and returns false.
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && s[i] != '/' && s[i] != '\\') continue;
    const std::string_view segment = s.substr(start, i - start);
    if (dotted && is_dot_segment(segment)) return true;
    // The size must be above 2 because "C:" alone is a drive letter, while "C:x" is an ordinary
    // name.
    const bool drive_like = segment.size() > 2 && segment[1] == ':';
    if (!segment.empty() &&
        (segment[0] == '.' || segment.substr(0, 3) == "%2e" || segment.substr(0, 3) == "%2E" ||
         drive_like) &&
        !is_dot_segment(segment))
      dotted = true;
    start = i + 1;
  }
  return false;
}

// Where Node's URL (v20, Ada 2.x) is not what the standard and the WPT data say. Each entry
// is checked against the WPT data or the standard's text; `applies` sees the case and both
// outcomes, and an input it accepts is counted apart instead of compared.
struct Divergence {
  std::string_view reason;
  // An empty optional means that this side refused the input. A plain function pointer is enough
  // because the lambdas below capture nothing.
  bool (*applies)(const Case&, const std::optional<Url>& ours,
                  const std::optional<std::string>& node);
};

// The order matters for the report: an input is counted under the first entry that accepts it.
// Keep each condition narrow, since whatever it accepts is no longer compared.
const Divergence kNodeDivergences[] = {
    {"the path percent-encode set has U+005E (^) since 2024; Node leaves '^' as it is "
     "(urltestdata: \"foo://host/ !\\\"$%&'()*+,-./:;<=>@[\\\\]^_`{|}~\")",
     [](const Case& c, const std::optional<Url>& ours, const std::optional<std::string>&) {
       // Both signs are needed: a '^' in the query or fragment alone leaves no "%5E" in the path.
       return ours && c.input.find('^') != std::string::npos &&
              ours->pathname().find("%5E") != std::string_view::npos;
     }},
    {"a space before '?' or '#' in an opaque path is kept as \"%20\"; Node keeps ' ' "
     "(urltestdata: \"non-special:opaque  ?hi\")",
     [](const Case&, const std::optional<Url>& ours, const std::optional<std::string>&) {
       return ours && ours->has_opaque_path() && ours->pathname().size() >= 3 &&
              ours->pathname().substr(ours->pathname().size() - 3) == "%20";
     }},
    {"ASCII hosts with \"xn--\" labels are lowercased only; Node validates their Punycode "
     "(toascii: \"xn--a\", urltestdata: \"http://a.b.c.xn--pokxncvks\")",
     [](const Case&, const std::optional<Url>& ours, const std::optional<std::string>& node) {
       const bool node_failed = !node;
       return ours && node_failed && contains_xn_label(ours->hostname());
     }},
    {"a relative input on a base with an opaque path fails unless it starts with '#'; Node "
     "resolves some of them (no-scheme state, step 1)",
     [](const Case& c, const std::optional<Url>& ours, const std::optional<std::string>& node) {
       const bool node_failed = !node;
       // The base is parsed again because our failure doesn't tell a bad base from a bad input; a
       // bad base isn't explained by this entry.
       if (ours || node_failed || !c.base) return false;
       const auto base = Url::parse(*c.base);
       return base && base->has_opaque_path();
     }},
    {"Node skips dot segments that follow a segment starting with '.' or \"X:\" "
     "(\"/a/.b/../c\" stays as it is; the path state makes it \"/a/c\")",
     [](const Case& c, const std::optional<Url>&, const std::optional<std::string>&) {
       // Looks at the input alone, whatever the two outcomes were.
       return dot_segment_after_dotted_name(c.input);
     }},
    {"a \"..\" that reaches the root of a non-special URL leaves the path \"/\" (path state "
     "1.2: shorten, then append the empty string); Node leaves it empty",
     [](const Case&, const std::optional<Url>& ours, const std::optional<std::string>& node) {
       if (!ours || !node || ours->is_special() || ours->pathname() != "/") return false;
       const std::string& href = ours->href();
       for (std::size_t k = href.find('/'); k != std::string::npos; k = href.find('/', k + 1))
         if (std::string(href).erase(k, 1) == *node) return true;
       return false;
     }},
    {"a non-ASCII domain with an \"xn--\" label that decodes to ASCII only is refused by "
     "UTS #46 ToASCII (ICU); Node accepts it",
     [](const Case& c, const std::optional<Url>& ours, const std::optional<std::string>& node) {
       // The whole input is searched, as there is no parsed host of ours to look at when our side
       // failed.
       bool non_ascii = false;
       for (char ch : c.input)
         non_ascii = non_ascii || static_cast<unsigned char>(ch) >= 0x80;
       return !ours && node && non_ascii && contains_xn_label(*node);
     }},
};

// A base that doesn't parse fails the case, even if the input is absolute and would parse alone.
std::optional<Url> ours(const Case& c) {
  std::optional<Url> base;
  if (c.base) {
    base = Url::parse(*c.base);
    if (!base) return std::nullopt;
  }
  return Url::parse(c.input, base ? &*base : nullptr);
}

TEST(UrlInterop, SameAsNode) {
  const auto seeds = wpt_cases();
  // Guards against a data file that was not read, and keeps mutate from picking out of an empty
  // list.
  ASSERT_GT(seeds.size(), 800u);
  std::vector<Case> cases = seeds;
  // A fixed seed gives the same inputs on every run; CORVANE_URL_INTEROP_SEED explores others.
  const char* seed = std::getenv("CORVANE_URL_INTEROP_SEED");
  // When the variable is set, both calls of mutate take the same number but still differ, since
  // their seed lists do.
  const auto mutated =
      mutate(seeds, 4000, seed ? static_cast<unsigned>(std::atol(seed)) : 20260702u);
  cases.insert(cases.end(), mutated.begin(), mutated.end());
  const auto everyday = bench_cases();
  ASSERT_GT(everyday.size(), 1000u);
  const auto everyday_mutated =
      mutate(everyday, 2000, seed ? static_cast<unsigned>(std::atol(seed)) : 20261218u);
  cases.insert(cases.end(), everyday.begin(), everyday.end());
  cases.insert(cases.end(), everyday_mutated.begin(), everyday_mutated.end());

  // The process id keeps runs at the same time from overwriting each other's files.
  const auto dir = std::filesystem::temp_directory_path() /
                   ("corvane_url_interop_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto in_path = dir / "in.json";
  const auto out_path = dir / "out.json";
  {
    // Written as pairs of input and base in the order of `cases`; the answers are matched by index
    // alone.
    json j = json::array();
    for (const auto& c : cases)
      j.push_back({c.input, c.base ? json(*c.base) : json(nullptr)});
    // strict makes dump throw on invalid UTF-8, so a mutation that cut a code point in two would
    // end the test here. The temporary stream is closed before Node starts.
    std::ofstream(in_path) << j.dump(-1, ' ', false, json::error_handler_t::strict);
  }
  const std::string command = std::string(CORVANE_NODE) + " " + CORVANE_NODE_SCRIPT + " " +
                              in_path.string() + " " + out_path.string();
  // A failure returns before the folder is removed, so in.json stays there for running the command
  // by hand.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream result_file(out_path);
  const json results = json::parse(result_file, nullptr, false);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(results.is_array());
  // One missing answer would shift all later ones onto the wrong inputs.
  ASSERT_EQ(results.size(), cases.size());

  int same = 0, different = 0;
  std::vector<int> diverged(std::size(kNodeDivergences));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto mine = ours(cases[i]);
    // null is the script's answer for an input that Node refuses.
    const bool node_failed = results[i].is_null();
    const std::optional<std::string> node =
        node_failed ? std::nullopt : std::optional<std::string>(results[i]);
    const std::optional<std::string> href = mine ? std::optional(mine->href()) : std::nullopt;
    // Two empty optionals are equal, so an input that both sides refuse counts as identical.
    if (href == node) {
      ++same;
      continue;
    }
    bool explained = false;
    // Stops at the first entry that applies, so an input is counted once and the sum below is a
    // number of inputs.
    for (std::size_t d = 0; d < std::size(kNodeDivergences) && !explained; ++d)
      if (kNodeDivergences[d].applies(cases[i], mine, node)) {
        ++diverged[d];
        explained = true;
      }
    if (explained) continue;
    ++different;
    // Dumped as JSON so that tabs, line ends and quotes in the input are visible in the message.
    ADD_FAILURE() << "input " << json(cases[i].input).dump() << " base "
                  << (cases[i].base ? *cases[i].base : "(none)")
                  << "\n  ours: " << (href ? *href : "failure")
                  << "\n  node: " << (node ? *node : "failure");
  }
  std::printf("interop: %zu inputs, %d identical, %d different\n", cases.size(), same, different);
  // The total over all entries, held to a tenth of the inputs: of 8000, at most 799 may be
  // explained away.
  int explained = 0;
  for (std::size_t d = 0; d < std::size(kNodeDivergences); ++d) {
    std::printf("  %d where %s\n", diverged[d], std::string(kNodeDivergences[d].reason).c_str());
    explained += diverged[d];
  }
  // The known divergences stay a small part; most inputs must be compared.
  EXPECT_LT(explained, static_cast<int>(cases.size()) / 10);
}

} // namespace
