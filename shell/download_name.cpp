#include "shell/download_name.hpp"

namespace corvane::shell {

namespace {
// Room for " (NNNN)" within the 255 bytes of a file name.
constexpr std::size_t kMaxName = 200;

bool is_control(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

bool is_trimmed(char c) {
  return c == '.' || c == ' ';
}

// The extension starts at the last dot that is not the first character.
std::size_t extension_start(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

// Cuts at a character boundary of UTF-8, so that no broken sequence is left.
std::string_view cut(std::string_view text, std::size_t size) {
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xc0) == 0x80)
    --size;
  return text.substr(0, size);
}

// A name cut short may end in a dot or a space again, or have no stem left.
std::string named(std::string_view stem, std::string_view extension) {
  while (!stem.empty() && is_trimmed(stem.back()))
    stem.remove_suffix(1);
  return std::string(stem.empty() ? "download" : stem) + std::string(extension);
}
} // namespace

std::string download_file_name(std::string_view suggested) {
  const std::size_t separator = suggested.find_last_of("/\\");
  if (separator != std::string_view::npos) suggested.remove_prefix(separator + 1);
  std::string name;
  for (char c : suggested)
    if (!is_control(static_cast<unsigned char>(c))) name += c;
  std::string_view kept = name;
  while (!kept.empty() && is_trimmed(kept.front()))
    kept.remove_prefix(1);
  while (!kept.empty() && is_trimmed(kept.back()))
    kept.remove_suffix(1);
  if (kept.empty()) return "download";
  if (kept.size() <= kMaxName) return std::string(kept);
  // A long name keeps its extension, when it has a short one.
  const std::string_view extension = kept.substr(extension_start(kept));
  if (extension.size() > kMaxName / 4) return named(cut(kept, kMaxName), "");
  return named(cut(kept.substr(0, extension_start(kept)), kMaxName - extension.size()), extension);
}

std::string numbered_file_name(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::size_t ext = extension_start(name);
  return std::string(name.substr(0, ext)) + " (" + std::to_string(n) + ")" +
         std::string(name.substr(ext));
}

} // namespace corvane::shell
