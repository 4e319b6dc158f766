// A page of the benchmarks' own, served by the substitute service at "/echo?html=...".
#pragma once

#include <cctype>
#include <string>

#include "tests/support/service.hpp"

namespace corvane::bench {

inline std::string echo_link(const std::string& html) {
  static const char* hex = "0123456789ABCDEF";
  std::string link = corvane::test::Service::origin() + "/echo?html=";
  for (unsigned char c : html) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      link += static_cast<char>(c);
    } else {
      link += '%';
      link += hex[c >> 4];
      link += hex[c & 15];
    }
  }
  return link;
}

} // namespace corvane::bench
