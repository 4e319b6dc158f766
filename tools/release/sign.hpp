// minisign secret keys and the signatures made with them, for the release tool. The
// file formats are minisign's (https://jedisct1.github.io/minisign/), so that
// `minisign -V` checks what this tool signs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace corvane::release {

struct SecretKey {
  std::array<std::uint8_t, 8> key_id;
  std::array<std::uint8_t, 64> key; // libsodium's Ed25519 secret key
};

// Whether the key file's key is protected by a password.
Result<bool> is_encrypted(std::string_view key_file);

// Reads a secret-key file; `password` is needed when the key is encrypted.
Result<SecretKey> read_secret_key(std::string_view key_file,
                                  const std::optional<std::string>& password);

// A prehashed signature file for `file` with the given trusted comment.
std::string sign(std::span<const std::uint8_t> file, std::string_view trusted_comment,
                 const SecretKey& key);

} // namespace corvane::release
