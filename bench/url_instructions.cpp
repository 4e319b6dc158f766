// Parses one address set a given number of times, for an instruction count under callgrind
// (bench/url_instructions.sh runs it with 0 and N rounds and divides the difference).
// Usage: url_instructions SET.json ROUNDS; prints the number of addresses in the set.
#include "bench/url_sets.hpp"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SET.json ROUNDS\n", argv[0]);
    return 2;
  }
  const auto cases = corvane::bench::load_url_set(argv[1]);
  const long rounds = std::strtol(argv[2], nullptr, 10);
  std::size_t parsed = 0;
  for (long r = 0; r < rounds; ++r)
    for (const auto& c : cases)
      parsed += corvane::url::Url::parse(c.input, c.base_ptr()).has_value();
  if (rounds > 0 && parsed != cases.size() * static_cast<std::size_t>(rounds)) {
    std::fprintf(stderr, "%s: an address did not parse\n", argv[1]);
    return 1;
  }
  std::printf("%zu\n", cases.size());
  return 0;
}
