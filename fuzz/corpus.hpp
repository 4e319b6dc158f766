// Runs a fuzz body over seed inputs and every prefix of each, so that its checks run
// in every test run, with any compiler. Each input is copied into a buffer of exactly
// its own size, so a sanitised build also catches a read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace corvane::fuzz {

template <class Seeds> int run_corpus(const Seeds& seeds) {
  int runs = 0;
  for (std::string_view seed : seeds) {
    for (std::size_t n = 0; n <= seed.size(); ++n) {
      const std::vector<std::uint8_t> input(seed.begin(), seed.begin() + static_cast<long>(n));
      LLVMFuzzerTestOneInput(input.data(), input.size());
      ++runs;
    }
  }
  std::printf("%d inputs checked\n", runs);
  return 0;
}

} // namespace corvane::fuzz
