// Runs the download-name fuzz body over suggested names on the edges of the rules
// (paths, hidden names, trailing dots and spaces, control characters, long names with
// and without an extension, cuts inside a character) and over every prefix of each.
#include <string>
#include <vector>

#include "fuzz/corpus.hpp"

namespace {

std::string repeated(std::string_view part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i)
    out += part;
  return out;
}

std::vector<std::string> seeds() {
  return {
      "report.pdf",
      "../../.bashrc",
      "..\\..\\autorun.inf",
      " . .ssh",
      "invoice.pdf. . ",
      "line\nbreak\t.txt",
      "dir/",
      repeated("a", 300) + ".pdf",
      repeated("é", 151),
      "x" + repeated("é", 150),
      "x." + repeated("a", 300),
      repeated("a", 199) + " b",
      repeated("a", 199) + ".b.pdf",
      repeated("\x80", 250),
  };
}

} // namespace

int main(int argc, char** argv) {
  return corvane::fuzz::run_corpus(seeds(), argc, argv);
}
