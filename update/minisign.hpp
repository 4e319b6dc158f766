// minisign public keys and signatures (https://jedisct1.github.io/minisign/), read from
// their file texts, and the check of a file against them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvane::update {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id;
  std::array<std::uint8_t, 32> key;
};

struct Signature {
  // "ED": Ed25519 over the BLAKE2b-512 digest of the file; "Ed": over the file itself.
  bool prehashed = true;
  KeyId key_id;
  std::array<std::uint8_t, 64> signature;
  std::string trusted_comment; // without its "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature;
};

// Standard base64 with padding, as minisign and the release key use it.
std::optional<std::string> decode_base64(std::string_view text);

// A public-key file: an untrusted-comment line and the key line.
Result<PublicKey> read_public_key(std::string_view file_text);
// A signature file: untrusted comment, signature, trusted comment, global signature.
Result<Signature> read_signature(std::string_view file_text);

// Both signatures against the key; the file is hashed first when the signature says so.
Result<void> verify_signature(std::span<const std::uint8_t> file, const Signature& signature,
                              const PublicKey& key);

// The first tab-separated field of the trusted comment that begins "version:" must
// denote `announced`; a comment without one is accepted.
Result<void> check_trusted_version(std::string_view trusted_comment, std::string_view announced);

// The whole verify step: the release key and the signature text are base64 of their
// files; the trusted comment must agree with the announced version.
Result<void> verify(std::span<const std::uint8_t> file, std::string_view signature_base64,
                    std::string_view public_key_base64, std::string_view announced_version);

} // namespace corvane::update
