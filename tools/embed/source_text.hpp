// C++ source text that compiles files into the program as byte arrays, so nothing is
// read from disk at run time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace corvane::embed {

struct Blob {
  std::string name; // a C++ identifier; becomes a function of that name
  std::vector<std::uint8_t> bytes;
};

// A header declaring `std::span<const std::uint8_t> <name>()` for each blob in `ns`.
Result<std::string> header_text(std::string_view ns, std::span<const Blob> blobs);

// The source defining them; it includes `header_name`.
Result<std::string> source_text(std::string_view ns, std::string_view header_name,
                                std::span<const Blob> blobs);

} // namespace corvane::embed
