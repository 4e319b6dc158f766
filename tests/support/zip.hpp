// ZIP archives written with libarchive for the updater's tests, including entries a
// release must never carry: names leaving the folder and links.
#pragma once

#include <string>
#include <vector>

namespace corvane::test {

struct ZipEntry {
  enum class Type { file, directory, symlink };
  std::string name;
  std::string content; // the file's bytes, or the link's target
  unsigned mode = 0644;
  Type type = Type::file;
};

std::string make_zip(const std::vector<ZipEntry>& entries);

} // namespace corvane::test
