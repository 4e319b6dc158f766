#include "state/file_io.hpp"

#include <fstream>

namespace corvane::state {

Result<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open " + path.string());
  std::string text;
  char buffer[8192];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return fail("cannot read " + path.string());
  return text;
}

std::error_code rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  // Replaces an existing file in one step, also on Windows (MoveFileEx with
  // MOVEFILE_REPLACE_EXISTING underneath).
  std::filesystem::rename(from, to, error);
  return error;
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes,
                          const PutInPlace& put_in_place) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return fail("cannot create " + path.parent_path().string() + ": " + error.message());

  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return fail("cannot write " + temporary.string());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return fail("cannot write " + temporary.string());
    }
  }
  if (auto failed = put_in_place(temporary, path)) {
    std::filesystem::remove(temporary, error);
    return fail("cannot replace " + path.string() + ": " + failed.message());
  }
  return success();
}

} // namespace corvane::state
