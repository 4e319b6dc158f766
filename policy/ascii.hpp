// ASCII-only case folding. Host names and the prefixes we compare them with are
// ASCII after URL parsing, and locale-aware folding would be both slower and wrong
// for bytes of UTF-8 sequences.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvane::policy {

constexpr char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// `lower` must already be lower case.
constexpr bool ascii_starts_with_lower(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

// `lower` must already be lower case.
constexpr bool ascii_equals_lower(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && ascii_starts_with_lower(text, lower);
}

} // namespace corvane::policy
