// Runs the deep-link fuzz body over links that sit on the resolution's edges, and
// over every prefix of each, so that its invariants are checked by every test run,
// with any compiler.
#include <string_view>

#include "fuzz/corpus.hpp"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view seeds[] = {
    "corvane://",
    "corvane:///inbox",
    "CORVANE://chat?thread=7#latest",
    "Corvane://chat",
    "  corvane://inbox\n",
    "corvane://chat/%2e%2e/admin",
    "corvane://%61pi/keys",
    "corvane://x%e2\x89\x90",
    "corvane://"
    "}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}"
    "}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}"
    "}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}"
    "}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}"
    "}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}"
    "}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}"
    "}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}"
    "}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}}",
    "https://app.corvane.example/chat?x=1#y",
    "https://app.corvane.example:443/inbox",
    "https://user@app.corvane.example/inbox",
    "https://app.corvane.example/x/../api",
    "https:///app.corvane.example/api/keys",
    "https:app.corvane.example/api/://",
    "https:/app.corvane.example/_next/x?://",
    "https:/\t/app.corvane.example/api/keys?://",
    "https://app.corvane.example/\t/api",
    "https://app.corvane.example\\inbox",
    "corvane\0corvane://api\0corvane://chat"sv,
    "corvane\0--flag\0https://app.corvane.example/inbox"sv,
};

} // namespace

// A broken invariant ends the process through std::abort, so a normal return means that no check
// failed or that seeds were being written.
int main(int argc, char** argv) {
  return corvane::fuzz::run_corpus(seeds, argc, argv);
}
