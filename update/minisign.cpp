/*
 * Checks a file against a minisign signature and public key with libsodium. verify drives the
 * whole path: it decodes both base64 texts, has read_public_key and read_signature take them apart
 * line by line, lets verify_signature check the file and the trusted comment, and last compares
 * the version in that comment with the announced one. The readers share next_line, which consumes
 * the text it is given, so their calls must follow the order of the lines in the file.
 */
#include "update/minisign.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include <sodium.h>

#include "update/semver.hpp"

namespace corvane::update {

namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Splits off the next line, without its "\n" or "\r\n". Returns nothing at the end.
std::optional<std::string_view> next_line(std::string_view& text) {
  // A blank line comes back as an empty view, which differs from nothing; a final newline leaves
  // text empty, so no extra blank line follows it.
  if (text.empty()) return std::nullopt;
  const auto nl = text.find('\n');
  std::string_view line = text.substr(0, nl);
  text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Only blank lines may follow the last line of a file.
bool only_blank_lines(std::string_view rest) {
  return std::all_of(rest.begin(), rest.end(), [](char c) { return c == '\n' || c == '\r'; });
}

bool sodium_ready() {
  // The static runs sodium_init once and keeps the outcome, so a failed start stays failed for the
  // process. The call returns 1 when already initialised, hence >= 0.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

} // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return std::nullopt;
  // Room for the decoded bytes with some to spare: the 56 characters of a key line get 56 / 4 * 3
  // + 3 = 45 bytes and need 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at the first character outside the alphabet and can
  // still report success, so the end is compared to reject trailing text such as a newline.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

Result<PublicKey> read_public_key(std::string_view text) {
  auto comment = next_line(text);
  if (!comment || !comment->starts_with(kUntrusted))
    return fail("the public key has no untrusted comment");
  auto line = next_line(text);
  if (!line || !only_blank_lines(text)) return fail("the public key is not two lines");
  auto raw = decode_base64(*line);
  // "Ed", the key id and the Ed25519 key.
  if (!raw || raw->size() != 2 + 8 + 32) return fail("the public key line is malformed");
  if (raw->compare(0, 2, "Ed") != 0) return fail("the public key is not an Ed25519 key");
  PublicKey key;
  // The size test above makes these fixed offsets valid: 2 bytes of algorithm, 8 of key id, then
  // the key from byte 10.
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<Signature> read_signature(std::string_view text) {
  auto comment = next_line(text);
  if (!comment || !comment->starts_with(kUntrusted))
    return fail("the signature has no untrusted comment");
  auto sig_line = next_line(text);
  if (!sig_line) return fail("the signature is truncated");
  auto raw = decode_base64(*sig_line);
  // The algorithm, the key id and the Ed25519 signature.
  if (!raw || raw->size() != 2 + 8 + 64) return fail("the signature line is malformed");
  Signature sig;
  if (raw->compare(0, 2, "ED") == 0)
    sig.prehashed = true;
  else if (raw->compare(0, 2, "Ed") == 0)
    sig.prehashed = false;
  else
    return fail("the signature algorithm is not supported");
  std::memcpy(sig.key_id.data(), raw->data() + 2, 8);
  std::memcpy(sig.signature.data(), raw->data() + 10, 64);

  auto trusted = next_line(text);
  if (!trusted || !trusted->starts_with(kTrusted))
    return fail("the signature has no trusted comment");
  // The prefix is dropped because the global signature covers only the text after it.
  sig.trusted_comment = std::string(trusted->substr(kTrusted.size()));
  auto global_line = next_line(text);
  if (!global_line) return fail("the signature is truncated");
  auto global = decode_base64(*global_line);
  if (!global || global->size() != 64) return fail("the global signature is malformed");
  if (!only_blank_lines(text)) return fail("the signature has trailing lines");
  std::memcpy(sig.global_signature.data(), global->data(), 64);
  return sig;
}

Result<void> verify_signature(std::span<const std::uint8_t> file, const Signature& sig,
                              const PublicKey& key) {
  if (!sodium_ready()) return fail("libsodium cannot start");
  // The key id is only a label: a mismatch gives a clear error early, but a match proves nothing
  // until the signature checks pass.
  if (sig.key_id != key.key_id) return fail("the signature was made with another key");

  int file_ok;
  if (sig.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest;
    crypto_generichash(digest.data(), digest.size(), file.data(), file.size(), nullptr, 0);
    file_ok = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(),
                                          key.key.data());
  } else {
    file_ok =
        crypto_sign_verify_detached(sig.signature.data(), file.data(), file.size(), key.key.data());
  }
  if (file_ok != 0) return fail("the signature does not match the file");

  // The global signature covers the file's signature and the trusted comment.
  std::vector<std::uint8_t> global_message(sig.signature.begin(), sig.signature.end());
  // The format fixes the order, signature bytes first: with the comment version:1.2.0 the message
  // is 64 + 13 = 77 bytes.
  global_message.insert(global_message.end(), sig.trusted_comment.begin(),
                        sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), global_message.data(),
                                  global_message.size(), key.key.data()) != 0)
    return fail("the trusted comment is not signed by the key");
  return success();
}

Result<void> check_trusted_version(std::string_view comment, std::string_view announced) {
  constexpr std::string_view kField = "version:";
  while (true) {
    const auto tab = comment.find('\t');
    const std::string_view field = comment.substr(0, tab);
    // The first field with this prefix decides and later ones are not read. With timestamp:1, a
    // tab and version:1.2.0, the first pass drops timestamp:1 and the second compares 1.2.0.
    if (field.starts_with(kField)) {
      const std::string_view signed_version = field.substr(kField.size());
      const auto a = parse_semver(strip_v(signed_version));
      const auto b = parse_semver(strip_v(announced));
      // Unless both sides parse as semantic versions, the raw texts must match exactly, with
      // nothing stripped.
      const bool same = a && b ? compare(*a, *b) == 0 : signed_version == announced;
      if (!same) return fail("the signature is for another version");
      return success();
    }
    if (tab == std::string_view::npos) return success();
    comment.remove_prefix(tab + 1);
  }
}

Result<void> verify(std::span<const std::uint8_t> file, std::string_view signature_base64,
                    std::string_view public_key_base64, std::string_view announced_version) {
  auto key_text = decode_base64(public_key_base64);
  if (!key_text) return fail("the release public key is not base64");
  auto key = read_public_key(*key_text);
  if (!key) return key.error();
  auto sig_text = decode_base64(signature_base64);
  if (!sig_text) return fail("the signature is not base64");
  auto sig = read_signature(*sig_text);
  if (!sig) return sig.error();
  if (auto r = verify_signature(file, *sig, *key); !r) return r;
  // This comes last because the comment can be relied on only once verify_signature has checked
  // the global signature over it.
  return check_trusted_version(sig->trusted_comment, announced_version);
}

} // namespace corvane::update
