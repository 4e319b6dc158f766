// Runs the decoder fuzz body over arguments on the edges of the rules, and over every
// prefix of each, so that its invariants are checked by every test run, with any
// compiler.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "fuzz/corpus.hpp"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view seeds[] = {
    R"({"count": 7})",
    R"({"count": 0, "title": "", "body": ""})",
    R"({"count": 4294967295})",
    R"({"count": 4294967296})",
    R"({"count": 18446744073709551616})",
    R"({"count": -0})",
    R"({"count": 3.0})",
    R"({"count": 3e0})",
    R"({"count": "3"})",
    R"({"count": 3, "count": 4})",
    R"({"nested": {"count": 3}, "count": [3]})",
    R"({"title": "Hello\n", "body": "\u00e9\ud83d\ude00"})",
    R"({"title": "x", "body": "y", "title": "z"})",
    R"({"title": "\ud800", "body": ""})",
    R"({"title": {"body": "x"}, "body": ["title"]})",
    "{\"title\": \"\xff\", \"body\": \"\"}",
    R"([{"count": 1}])",
    R"("count")",
    R"({"count": 1} {"count": 2})",
    "\xEF\xBB\xBF{\"count\": 1}",
    // Texts a JSON reader refuses, and lone surrogates beside well-formed pairs.
    R"({"count": 1,})",
    R"({"count": tru})",
    R"({"title": "a", "body": "b"} x)",
    R"({"title": "\udc00\ud83d\ude00\ud83d", "body": "\\ud800"})",
    R"({"title": "\ud83d\u0041", "body": "\uDBFF\uDFFF"})",
    // A NUL byte, where nlohmann's reader would end the text.
    "{\"count\": 3}\0{\"count\": 5}"sv,
    "{\"title\": \"a\0\", \"body\": \"\"}"sv,
};

} // namespace

int main() {
  return corvane::fuzz::run_corpus(seeds);
}
