// Helpers shared by the policy tests.
#pragma once

#include "policy/classify.hpp"
#include "url/url.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string_view>
#include <utility>

namespace corvane::policy {

// The tables hold literal addresses; one that does not parse is a broken table.
inline url::Url parsed(std::string_view text) {
  if (auto url = url::Url::parse(text)) return *std::move(url);
  ADD_FAILURE() << "does not parse: " << text;
  return *url::Url::parse("about:invalid");
}

inline void PrintTo(Verdict verdict, std::ostream* out) {
  switch (verdict) {
  case Verdict::in_app:
    *out << "in_app";
    return;
  case Verdict::pop_up:
    *out << "pop_up";
    return;
  case Verdict::external:
    *out << "external";
    return;
  case Verdict::blocked:
    *out << "blocked";
    return;
  }
}

} // namespace corvane::policy
