// Runs a fuzz body over seed inputs and every prefix of each, so that its checks run
// in every test run, with any compiler. Each input is copied into a buffer of exactly
// its own size, so a sanitised build also catches a read past its end.
//
// Given `--write-seeds <folder>` instead, writes the seeds into the folder, a file
// each, for a fuzzing run to start from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace corvane::fuzz {

inline constexpr std::string_view kWriteSeeds = "--write-seeds";

template <class Seeds> int write_seeds(const Seeds& seeds, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  int written = 0;
  for (std::string_view seed : seeds) {
    std::ofstream file(folder / ("seed-" + std::to_string(written++)), std::ios::binary);
    file.write(seed.data(), static_cast<std::streamsize>(seed.size()));
    if (!file.flush()) {
      std::fprintf(stderr, "cannot write the seeds into %s\n", folder.string().c_str());
      return 1;
    }
  }
  return 0;
}

template <class Seeds> int run_corpus(const Seeds& seeds, int argc, char** argv) {
  if (argc == 3 && argv[1] == kWriteSeeds) return write_seeds(seeds, argv[2]);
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
