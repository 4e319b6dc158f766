// A fresh folder under the system's temporary folder, for this user only: what
// mkdtemp gives, on Windows too. create_directory fails for a name that exists, so a
// folder someone else made first is never taken.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <string_view>

namespace corvane::test {

// Empty when no folder could be made.
inline std::filesystem::path make_temp_dir(std::string_view prefix) {
  namespace fs = std::filesystem;
  std::random_device random;
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / (std::string(prefix) + "-" + std::to_string(random()));
    if (!fs::create_directory(candidate, error)) continue;
    fs::permissions(candidate, fs::perms::owner_all, error);
    return candidate;
  }
  return {};
}

} // namespace corvane::test
