/*
 * Reads minisign secret keys and produces minisign signature files with libsodium. is_encrypted()
 * lets a caller find out whether to ask for a password before read_secret_key() decodes the key;
 * both go through key_line(), which checks the format and starts libsodium. sign() does not start
 * libsodium itself and relies on a key obtained that way.
 */
#include "tools/release/sign.hpp"

#include <cstring>
#include <vector>

#include <sodium.h>

#include "update/minisign.hpp"

namespace corvane::release {

namespace {

// The decoded key line: algorithm, key derivation, checksum algorithm, scrypt salt and
// limits, then the key id, the secret key and its checksum (the last three encrypted).
constexpr std::size_t kKdfOffset = 2, kSaltOffset = 6, kOpsOffset = 38, kMemOffset = 46,
                      kSecretOffset = 54, kSecretSize = 8 + 64 + 32,
                      kSize = kSecretOffset + kSecretSize;

// The encoded length counts the terminating NUL that libsodium writes, so the last character is
// dropped to leave only the text.
std::string base64(std::span<const std::uint8_t> bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

// Reads 8 bytes from the highest down, shifting each into the bottom, so the byte at offset ends
// up lowest: 00 01 followed by six zero bytes gives 256. The caller ensures that offset + 8 lies
// within bytes.
std::uint64_t little_endian(const std::string& bytes, std::size_t offset) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = (v << 8) | static_cast<std::uint8_t>(bytes[offset + static_cast<std::size_t>(i)]);
  return v;
}

// Returns the decoded bytes, not the text. The exact size check, 54 + 104 = 158 bytes, is what
// lets the other functions use the fixed offsets without bounds checks of their own.
Result<std::string> key_line(std::string_view file) {
  if (sodium_init() < 0) return fail("libsodium cannot start");
  const auto nl = file.find('\n');
  if (nl == std::string_view::npos || !file.starts_with("untrusted comment: "))
    return fail("not a minisign secret key");
  std::string_view line = file.substr(nl + 1);
  // Cutting at either line-end character accepts files with CRLF endings and ignores whatever
  // follows the key line.
  line = line.substr(0, line.find_first_of("\r\n"));
  auto raw = update::decode_base64(line);
  if (!raw || raw->size() != kSize || raw->compare(0, 2, "Ed") != 0)
    return fail("not a minisign secret key");
  return std::move(*raw);
}

} // namespace

Result<bool> is_encrypted(std::string_view file) {
  auto raw = key_line(file);
  if (!raw) return raw.error();
  return raw->compare(kKdfOffset, 2, "Sc") == 0;
}

Result<SecretKey> read_secret_key(std::string_view file,
                                  const std::optional<std::string>& password) {
  auto raw = key_line(file);
  if (!raw) return raw.error();
  const bool encrypted = raw->compare(kKdfOffset, 2, "Sc") == 0;
  if (encrypted) {
    // Only an absent password is refused here; an empty one is tried like any other and fails at
    // the checksum if it is wrong.
    if (!password) return fail("the key is encrypted: a password is needed");
    std::array<unsigned char, kSecretSize> stream;
    // The salt and both cost limits come from the key file, so the same password yields the same
    // stream that encrypted the key.
    if (crypto_pwhash_scryptsalsa208sha256(
            stream.data(), stream.size(), password->data(), password->size(),
            reinterpret_cast<const unsigned char*>(raw->data() + kSaltOffset),
            little_endian(*raw, kOpsOffset), little_endian(*raw, kMemOffset)) != 0)
      return fail("cannot derive the key from the password");
    // XOR with the derived stream decrypts the key id, the secret key and the checksum in place. A
    // wrong password raises no error at this step; it just yields different bytes.
    for (std::size_t i = 0; i < kSecretSize; ++i)
      (*raw)[kSecretOffset + i] = static_cast<char>((*raw)[kSecretOffset + i] ^ stream[i]);
    sodium_memzero(stream.data(), stream.size());
  } else if (raw->compare(kKdfOffset, 2, std::string(2, '\0')) != 0) {
    return fail("the key's derivation is not supported");
  }
  SecretKey key;
  std::memcpy(key.key_id.data(), raw->data() + kSecretOffset, 8);
  std::memcpy(key.key.data(), raw->data() + kSecretOffset + 8, 64);
  // The checksum covers the algorithm, the key id and the secret key: a wrong password
  // shows here. minisign leaves it zero in a key it stores without a password.
  if (!encrypted) {
    // The secret has been copied into key, so the decoded buffer is cleared before it is released.
    sodium_memzero(raw->data(), raw->size());
    return key;
  }
  std::array<unsigned char, 32> checksum;
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, checksum.size());
  // The parts must be hashed in this order, starting with the two algorithm bytes at the front of
  // raw, to reproduce the stored checksum.
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(raw->data()), 2);
  crypto_generichash_update(&state, key.key_id.data(), key.key_id.size());
  crypto_generichash_update(&state, key.key.data(), key.key.size());
  crypto_generichash_final(&state, checksum.data(), checksum.size());
  // The stored checksum follows the 8-byte key id and the 64-byte secret key, hence 72. The
  // comparison has to come before raw is wiped, and the wipe before the return, so that it happens
  // on either outcome.
  const bool matches =
      std::memcmp(checksum.data(), raw->data() + kSecretOffset + 72, checksum.size()) == 0;
  sodium_memzero(raw->data(), raw->size());
  if (!matches) return fail("wrong password, or a damaged key");
  return key;
}

// Returns the full four-line signature file. The trusted comment is signed and written exactly as
// given, so it must not contain a line break, which would shift the lines after it.
std::string sign(std::span<const std::uint8_t> file, std::string_view trusted_comment,
                 const SecretKey& key) {
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest;
  crypto_generichash(digest.data(), digest.size(), file.data(), file.size(), nullptr, 0);
  // "ED": Ed25519 over the BLAKE2b-512 digest.
  std::vector<std::uint8_t> line = {'E', 'D'};
  // The key id tells a verifier which public key to use. The encoded line holds 2 + 8 + 64 = 74
  // bytes.
  line.insert(line.end(), key.key_id.begin(), key.key_id.end());
  std::array<std::uint8_t, 64> signature;
  crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), key.key.data());
  line.insert(line.end(), signature.begin(), signature.end());
  // The global signature covers the signature and the trusted comment.
  std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
  global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
  std::array<std::uint8_t, 64> global;
  crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(),
                       key.key.data());
  return "untrusted comment: signature from minisign secret key\n" + base64(line) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base64(global) + "\n";
}

} // namespace corvane::release
