// Runs the batch fuzz body over requests on the edges of the framing (elements that
// are no pair, extra members, nesting at and past the limit, lone surrogates, texts a
// JSON reader refuses) and over every prefix of each.
#include <string>
#include <vector>

#include "fuzz/corpus.hpp"

namespace {

// An array of one call whose arguments element nests `depth` levels in all.
std::string nested(std::size_t depth) {
  return "[[\"cmd\"," + std::string(depth - 2, '[') + std::string(depth - 2, ']') + "]]";
}

std::vector<std::string> seeds() {
  return {
      R"([])",
      R"([["set_unread_count", "{\"count\": 3}"]])",
      R"([["ab", "{}"], ["abc", "[1]"], ["notify_desktop", "{\"title\": \"x\", \"body\": \"y\"}"]])",
      R"([["a"], ["a", "b", "c"], ["a", 1], [1, "a"], "a", 1, null, {}, {"0": "a", "1": "b"}])",
      R"([["a", "b"], ["\ud83d\ude00", "\ud800"], ["\u0000", ""]])",
      R"([["a", "b"]] )",
      R"({"0": ["a", "b"]})",
      R"("[]")",
      R"([["a", "b"],])",
      R"([["a", "b"]] [])",
      "\xEF\xBB\xBF[[\"ab\", \"{}\"]]",
      nested(64),
      nested(65),
      std::string(64, '[') + std::string(64, ']'),
      std::string(65, '[') + std::string(65, ']'),
  };
}

} // namespace

int main(int argc, char** argv) {
  return corvane::fuzz::run_corpus(seeds(), argc, argv);
}
