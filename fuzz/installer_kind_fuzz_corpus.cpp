// Runs the installer-kind fuzz body over the first bytes of each format the client
// installs and of some it does not, and over every prefix of each.
#include <string_view>

#include "fuzz/corpus.hpp"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view seeds[] = {
    "MZ\x90\0\3\0\0\0"sv,
    "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\0\0"sv,
    "PK\3\4\x14\0\0\0"sv,
    "PK\5\6\0\0\0\0"sv,
    "PK\7\x08PK\3\4"sv,
    "PK00PK\3\4"sv,
    "\x7f"
    "ELF\2\1\1\0"sv,
    "#!/bin/sh\n"sv,
};

} // namespace

int main(int argc, char** argv) {
  return corvane::fuzz::run_corpus(seeds, argc, argv);
}
