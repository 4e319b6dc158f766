// Runs the fuzz body over the WPT inputs (each with and without its base), so that the
// round-trip property is checked by every test run, with any compiler; or, given
// `--write-seeds <folder>` after the data file, writes those inputs as seeds.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/corpus.hpp"

int main(int argc, char** argv) {
  const bool write = argc == 4 && argv[2] == corvane::fuzz::kWriteSeeds;
  if (argc != 2 && !write) {
    std::fprintf(stderr, "usage: %s urltestdata.json [--write-seeds <folder>]\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1]);
  const auto cases = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
  if (!cases.is_array()) return 2;
  std::vector<std::string> inputs;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;
    inputs.push_back(c["input"]);
    if (c["base"].is_string()) inputs.push_back(c["base"]);
  }
  if (write) return corvane::fuzz::write_seeds(inputs, argv[3]);

  int runs = 0;
  auto run = [&](const std::string& s) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    ++runs;
  };
  for (const std::string& input : inputs) {
    run(input);
    // Every prefix too: the parser must stop cleanly wherever the input ends.
    for (std::size_t n = 0; n < input.size(); ++n)
      run(input.substr(0, n));
  }
  std::printf("%d inputs round-tripped\n", runs);
  return runs > 0 ? 0 : 1;
}
