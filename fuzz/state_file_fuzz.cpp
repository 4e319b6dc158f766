// Feeds arbitrary bytes to the window-state file reader. What it accepts holds no NUL
// byte (the JSON library's reader stops at one, as if the text ended) and is JSON to a
// plain JSON reader too, and writing what it read gives a file that reads back to the
// same records and writes again to the very same bytes.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "state/state_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::state;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cache = read_state_file(text);
  if (!cache) return 0;
  if (text.find('\0') != std::string_view::npos) std::abort();
  if (!nlohmann::json::accept(text)) std::abort();
  const std::string written = write_state_file(*cache);
  auto again = read_state_file(written);
  if (!again || *again != *cache) std::abort();
  if (write_state_file(*again) != written) std::abort();
  return 0;
}
