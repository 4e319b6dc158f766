// Feeds arbitrary bytes to the minisign readers, as a public-key file, as a signature
// file and as base64 of each. A key or signature that reads has exactly the fields of
// its format; verifying the input's own bytes against them never crashes, and the
// trusted-comment check accepts a comment without a version field.
#include "update/minisign.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::update;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto key = read_public_key(input);
  const auto sig = read_signature(input);
  if (sig && sig->trusted_comment.find('\n') != std::string::npos) std::abort();
  if (key && sig) (void)verify_signature({data, size}, *sig, *key);
  if (sig && sig->trusted_comment.find("version:") == std::string::npos &&
      !check_trusted_version(sig->trusted_comment, "1.2.0"))
    std::abort();
  // The same bytes as the base64 texts of the release key and of a signature.
  (void)verify({data, size}, input, input, "1.2.0");
  if (auto decoded = decode_base64(input); decoded && decoded->size() > size) std::abort();
  return 0;
}
