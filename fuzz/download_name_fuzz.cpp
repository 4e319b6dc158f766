// Feeds arbitrary bytes to the naming of a download as the name a page or server
// suggests. What comes out is one name inside the download folder: not empty, no
// separator, no control character, no leading or trailing dot or space, at most 200
// bytes, and well-formed UTF-8 when the suggestion was; it is its own name; and every
// numbered candidate for it still fits a file name's 255 bytes.
#include "base/text.hpp"
#include "shell/download_name.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool is_forbidden(unsigned char c) {
  return c < 0x20 || c == 0x7f || c == '/' || c == '\\';
}

bool is_trimmed(char c) {
  return c == '.' || c == ' ';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::shell;
  const std::string_view suggested(reinterpret_cast<const char*>(data), size);
  const std::string name = download_file_name(suggested);
  if (name.empty() || name.size() > 200) std::abort();
  for (char c : name)
    if (is_forbidden(static_cast<unsigned char>(c))) std::abort();
  if (is_trimmed(name.front()) || is_trimmed(name.back())) std::abort();
  if (corvane::text::is_valid_utf8(suggested) && !corvane::text::is_valid_utf8(name)) std::abort();
  if (download_file_name(name) != name) std::abort();
  if (numbered_file_name(name, 9999).size() > 255) std::abort();
  return 0;
}
