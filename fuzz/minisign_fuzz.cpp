// Feeds arbitrary bytes to the minisign readers and to the check of a file against a
// key and a signature.
//
// The input is read twice. Whole, as a public-key file, as a signature file and as
// base64 of each: a key or signature that reads has exactly the fields of its format,
// and the trusted-comment check accepts a comment without a version field. Split at
// its first two NUL bytes, as a key file, a signature file and the signed file: one
// input could never read as both a key and a signature, so only the split reaches the
// signature checks. A signature that verifies stops verifying when one bit of the
// file or of the trusted comment changes, and the whole verify step, given the same
// texts as base64, agrees with the two checks it is made of.
#include "update/minisign.hpp"

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace corvane::update;

constexpr std::string_view kVersion = "1.2.0";

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back(); // the terminating NUL
  return out;
}

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void check_whole(std::string_view input) {
  const auto key = read_public_key(input);
  const auto sig = read_signature(input);
  if (sig && sig->trusted_comment.find('\n') != std::string::npos) std::abort();
  if (key && sig) (void)verify_signature(bytes_of(input), *sig, *key);
  if (sig && sig->trusted_comment.find("version:") == std::string::npos &&
      !check_trusted_version(sig->trusted_comment, kVersion))
    std::abort();
  // The same bytes as the base64 texts of the release key and of a signature.
  (void)verify(bytes_of(input), input, input, kVersion);
  if (auto decoded = decode_base64(input); decoded && decoded->size() > input.size()) std::abort();
  if (auto decoded = decode_base64(base64(input)); !decoded || *decoded != input) std::abort();
}

// One bit of the file and one of the trusted comment changed in turn, at a place the
// file's own bytes choose.
void check_tampering(std::string_view file, const Signature& sig, const PublicKey& key) {
  if (!file.empty()) {
    std::string changed(file);
    changed[static_cast<unsigned char>(file[0]) % changed.size()] ^= 1;
    if (verify_signature(bytes_of(changed), sig, key)) std::abort();
  }
  if (!sig.trusted_comment.empty()) {
    Signature changed = sig;
    changed.trusted_comment[changed.trusted_comment.size() / 2] ^= 1;
    if (verify_signature(bytes_of(file), changed, key)) std::abort();
  }
}

void check_split(std::string_view input) {
  const auto first = input.find('\0');
  if (first == std::string_view::npos) return;
  const auto second = input.find('\0', first + 1);
  if (second == std::string_view::npos) return;
  const std::string_view key_text = input.substr(0, first);
  const std::string_view sig_text = input.substr(first + 1, second - first - 1);
  const std::string_view file = input.substr(second + 1);

  const auto key = read_public_key(key_text);
  const auto sig = read_signature(sig_text);
  bool expected = false;
  if (key && sig) {
    const bool signature_ok = static_cast<bool>(verify_signature(bytes_of(file), *sig, *key));
    if (signature_ok) check_tampering(file, *sig, *key);
    expected = signature_ok && check_trusted_version(sig->trusted_comment, kVersion);
  }
  const bool verified =
      static_cast<bool>(verify(bytes_of(file), base64(sig_text), base64(key_text), kVersion));
  if (verified != expected) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  check_whole(input);
  check_split(input);
  return 0;
}
