// Runs the clean-text fuzz body over texts on the edges of the rules (controls, white
// space, ill-formed UTF-8, characters outside the BMP), and over every prefix of each,
// so that its invariants are checked by every test run, with any compiler.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "fuzz/corpus.hpp"

namespace {

// The first byte of each seed picks the small limit: '\x03' cuts after three.
constexpr std::string_view seeds[] = {
    "\x03  Hello\n ",
    "\x05  \t\r\n\x7f \x01  ",
    "\x01\xc2\xa0\xe3\x80\x80"
    "a\xc2\xa0"
    "b\xe2\x80\xa8",
    "\x02\xc2\x85"
    "a\xc2\x85"
    "b",
    "\x04\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80",
    "\x02\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb",
    "\x03"
    "ab \xe2\x80\x83 cd",
    "\x06"
    "a\x80"
    "b\xe2\x82"
    "c\xed\xa0\x80"
    "d\xf4\x90\x80\x80"
    "e\xc0\xaf\xff",
    "\x0f"
    "a\tb\x1f"
    "c\xc2\x9f"
    "d",
};

} // namespace

int main(int argc, char** argv) {
  return corvane::fuzz::run_corpus(seeds, argc, argv);
}
