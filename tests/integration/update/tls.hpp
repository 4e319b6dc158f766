// The test authority that the test build's updater trusts.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace corvane::test {

inline std::string test_ca() {
  std::ifstream in(std::string(CORVANE_TLS_DIR) + "/ca.pem");
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

} // namespace corvane::test
