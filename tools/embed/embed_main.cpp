// embed <header> <source> <namespace> <name>=<file>...: compiles files into C++ arrays.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tools/embed/source_text.hpp"

namespace {

// An empty file counts as read and leaves bytes empty; false means only that the file could not be
// opened.
bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Closing before the test flushes the buffer, so a write that fails only at that point, as on a
// full disk, still turns the result false.
bool write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: embed <header> <source> <namespace> <name>=<file>...\n");
    return 2;
  }
  std::vector<corvane::embed::Blob> blobs;
  for (int i = 4; i < argc; ++i) {
    const std::string arg = argv[i];
    // The first '=' splits the argument, so a file name may contain more: "logo=a=b.png" gives the
    // name "logo" and the file "a=b.png".
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) {
      std::fprintf(stderr, "embed: expected <name>=<file>, got %s\n", argv[i]);
      return 2;
    }
    corvane::embed::Blob blob{arg.substr(0, eq), {}};
    if (!read_file(arg.substr(eq + 1), blob.bytes)) {
      std::fprintf(stderr, "embed: cannot read %s\n", arg.c_str() + eq + 1);
      return 1;
    }
    blobs.push_back(std::move(blob));
  }
  const std::string header_path = argv[1];
  // The generated source includes the header by its bare file name, so "gen/assets.hpp" becomes
  // "assets.hpp" and must be findable under that name when the source is compiled.
  const std::string header_name = std::filesystem::path(header_path).filename().string();
  auto header = corvane::embed::header_text(argv[3], blobs);
  auto source = corvane::embed::source_text(argv[3], header_name, blobs);
  // Both texts are complete before either file is opened for writing, so an error here leaves
  // earlier outputs untouched.
  if (!header.ok() || !source.ok()) {
    std::fprintf(stderr, "embed: %s\n",
                 (header.ok() ? source.error() : header.error()).message.c_str());
    return 1;
  }
  if (!write_file(header_path, header.value()) || !write_file(argv[2], source.value())) {
    std::fprintf(stderr, "embed: cannot write the output\n");
    return 1;
  }
  return 0;
}
