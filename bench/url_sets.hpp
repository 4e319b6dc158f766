// The address sets of the URL benchmarks (bench/data/url-*.json, written by
// bench/data/make_url_sets.py): [input, base] pairs, the bases parsed once up front.
#pragma once

#include "url/url.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::bench {

inline constexpr const char* kUrlSets[] = {"wpt",        "service",  "signin", "mailto-tel",
                                           "deep-links", "relative", "short"};

struct UrlCase {
  std::string input;
  std::optional<url::Url> base;
  // The pointer refers into this case's own optional, so it holds only while the case stays alive
  // and in place; null means the input is parsed without a base.
  const url::Url* base_ptr() const { return base ? &*base : nullptr; }
};

inline std::vector<UrlCase> load_url_set(const std::string& path) {
  std::ifstream file(path);
  // With exceptions off, malformed text or a file that did not open yields a discarded value,
  // which is no array and so ends in the throw below.
  const auto pairs = nlohmann::json::parse(file, nullptr, false);
  if (!pairs.is_array()) throw std::runtime_error("not a URL set: " + path);
  std::vector<UrlCase> cases;
  for (const auto& pair : pairs) {
    UrlCase c{pair.at(0).get<std::string>(), std::nullopt};
    // A null base leaves the case without one, while a pair with fewer than two elements makes
    // at() throw.
    if (pair.at(1).is_string()) {
      c.base = url::Url::parse(pair.at(1).get<std::string>());
      if (!c.base) throw std::runtime_error("base does not parse: " + pair.at(1).dump());
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

} // namespace corvane::bench
