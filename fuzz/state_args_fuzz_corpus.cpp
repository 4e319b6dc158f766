// Runs the window-state argument fuzz body over arguments on the edges of the rules,
// and over every prefix of each.
#include <string_view>

#include "fuzz/corpus.hpp"

namespace {

constexpr std::string_view seeds[] = {
    R"({})",
    R"({"flags": 63})",
    R"({"flags": 64})",
    R"({"flags": 0, "label": "main"})",
    R"({"label": "main", "flags": 5})",
    R"({"label": "main", "flags": 4294967296})",
    R"({"label": "main", "flags": 1.0})",
    R"({"label": "main", "flags": -1})",
    R"({"label": "main", "label": "main"})",
    R"({"flags": 1, "flags": 1})",
    R"({"label": 7})",
    R"({"label": "\ud800", "other": {"flags": 99}})",
    R"([{"label": "main"}])",
    R"(null)",
};

} // namespace

int main(int argc, char** argv) {
  return corvane::fuzz::run_corpus(seeds, argc, argv);
}
