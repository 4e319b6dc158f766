// Feeds arbitrary bytes to the recognition of a downloaded installer. The kind is
// decided by the first eight bytes alone, so more bytes after them never change it, and
// each kind starts with its format's mark: "MZ", the compound-file signature, "PK".
#include "update/installer.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::update;
  const std::span<const std::uint8_t> bytes(data, size);
  const auto kind = installer_kind(bytes);
  if (installer_kind(bytes.first(std::min<std::size_t>(size, 8))) != kind) std::abort();
  std::vector<std::uint8_t> longer(bytes.begin(), bytes.end());
  longer.push_back(0);
  if (size >= 8 && installer_kind(longer) != kind) std::abort();
  if (!kind) return 0;
  const auto starts = [&](std::uint8_t a, std::uint8_t b) {
    return size >= 2 && data[0] == a && data[1] == b;
  };
  const bool marked = *kind == InstallerKind::nsis  ? starts(0x4D, 0x5A)
                      : *kind == InstallerKind::msi ? starts(0xD0, 0xCF)
                                                    : starts(0x50, 0x4B);
  if (!marked) std::abort();
  return 0;
}
