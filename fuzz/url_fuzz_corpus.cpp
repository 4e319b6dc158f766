// Runs the fuzz body over the WPT inputs (each with and without its base), so that the
// round-trip property is checked by every test run, with any compiler.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s urltestdata.json\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1]);
  const auto cases = nlohmann::json::parse(file, nullptr, /*allow_exceptions=*/false);
  if (!cases.is_array()) return 2;
  int runs = 0;
  auto run = [&](const std::string& s) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    ++runs;
  };
  for (const auto& c : cases) {
    if (!c.is_object()) continue;
    const std::string input = c["input"];
    run(input);
    if (c["base"].is_string()) run(c["base"].get<std::string>());
    // Every prefix too: the parser must stop cleanly wherever the input ends.
    for (std::size_t n = 0; n < input.size(); ++n)
      run(input.substr(0, n));
  }
  std::printf("%d inputs round-tripped\n", runs);
  return runs > 0 ? 0 : 1;
}
