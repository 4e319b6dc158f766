/*
 * Checks signature verification with key pairs generated during the test. Signer writes key and
 * signature files as text; verify takes each of them wrapped once more in base64, while
 * read_public_key and read_signature take the bare text. The tests start from a good pair and
 * spoil one part at a time, so a refusal can be traced to that part. The version rule for the
 * trusted comment is checked separately, without any signature.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include "update/minisign.hpp"

namespace corvane::update {
namespace {

std::string b64(std::string_view bytes) {
  // The encoded length includes the terminating NUL that libsodium writes, so the buffer is one
  // longer than the text: 3 bytes need 5, four characters and the NUL.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back(); // the terminating NUL
  return out;
}

// The length is passed explicitly because key and signature bytes may be zero, which would end a C
// string early.
std::string bytes_of(const unsigned char* p, std::size_t n) {
  return std::string(reinterpret_cast<const char*>(p), n);
}

// A key pair and signatures in minisign's file formats, made with libsodium directly.
struct Signer {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  // Eight bytes, none of them zero, so building the string from a literal keeps them all.
  std::string key_id = "\x01\x02\x03\x04\x05\x06\x07\x08";

  Signer() {
    // This must come before the key pair is made. sodium_init returns 1 when the library is
    // already initialised, as with a second Signer, so only a negative result is a failure.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(pk, sk);
  }
  std::string public_key_file() const {
    // The encoded block is 2 + 8 + 32 = 42 bytes: algorithm mark, key id and public key. That
    // gives 56 base64 characters without padding.
    return "untrusted comment: minisign public key 0807060504030201\n" +
           b64("Ed" + key_id + bytes_of(pk, sizeof pk)) + "\n";
  }
  std::string sign(std::string_view file, std::string_view trusted, bool prehashed = true) const {
    unsigned char sig[64], global[64], digest[64];
    const unsigned char* msg = reinterpret_cast<const unsigned char*>(file.data());
    std::size_t len = file.size();
    // The prehashed form signs the 64-byte digest and is marked "ED"; the other signs the file's
    // own bytes and is marked "Ed". The mark must agree with what was signed, or the verifier
    // would check the wrong message.
    if (prehashed) {
      crypto_generichash(digest, sizeof digest, msg, len, nullptr, 0);
      msg = digest;
      len = sizeof digest;
    }
    crypto_sign_detached(sig, nullptr, msg, len, sk);
    // The second signature covers the first one followed by the trusted comment. This ties the
    // comment to that signature, so neither can be exchanged alone.
    const std::string global_msg = bytes_of(sig, 64) + std::string(trusted);
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()),
                         global_msg.size(), sk);
    return "untrusted comment: signature from minisign secret key\n" +
           b64((prehashed ? "ED" : "Ed") + key_id + bytes_of(sig, 64)) +
           "\ntrusted comment: " + std::string(trusted) + "\n" + b64(bytes_of(global, 64)) + "\n";
  }
};

std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Minisign, VerifiesBothAlgorithms) {
  const Signer signer;
  const std::string file = "the installer";
  for (bool prehashed : {true, false}) {
    const std::string sig = signer.sign(file, "timestamp:1\tfile:x\tversion:1.2.0", prehashed);
    EXPECT_TRUE(verify(span_of(file), b64(sig), b64(signer.public_key_file()), "1.2.0"));
    // Same length, one letter changed: the signature must depend on the content.
    EXPECT_FALSE(
        verify(span_of("the installeR"), b64(sig), b64(signer.public_key_file()), "1.2.0"));
  }
}

TEST(Minisign, TheKeyIdMustMatch) {
  const Signer signer;
  // The copy shares the key pair and differs only in its id, so the signature itself is
  // mathematically valid. Checking the message shows that the id caused the refusal.
  Signer other_id = signer;
  other_id.key_id[0] = '\x09';
  const std::string sig = other_id.sign("f", "version:1.2.0");
  auto r = verify(span_of("f"), b64(sig), b64(signer.public_key_file()), "1.2.0");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the signature was made with another key");
}

TEST(Minisign, ReadersRefuseMalformedFiles) {
  const Signer signer;
  const std::string key = signer.public_key_file();
  const std::string sig = signer.sign("f", "version:1.2.0");
  const auto key_line = key.substr(key.find('\n') + 1);
  // The "Xx" entry encodes 2 + 40 = 42 bytes, the same length as a real key block, so its length
  // cannot be the reason for refusal. The "%%%%" entry likewise replaces four characters without
  // changing the length.
  const std::string kBadKeys[] = {
      "",
      key_line,                                                           // no comment line
      "untrusted comment: k\n",                                           // no key line
      "untrusted comment: k\n" + key_line.substr(0, 40),                  // cut short
      "untrusted comment: k\n" + key_line + "extra\n",                    // a third line
      "untrusted comment: k\n" + b64("Xx" + std::string(40, 'a')) + "\n", // not Ed25519
      "untrusted comment: k\n%%%%" + key_line.substr(4),                  // not base64
      "comment: k\n" + key_line,
  };
  for (const auto& text : kBadKeys)
    EXPECT_FALSE(read_public_key(text)) << text;
  EXPECT_TRUE(read_public_key(key));

  // Every prefix of a signature file that cuts into a line is refused.
  for (std::size_t n = 0; n + 1 < sig.size(); ++n)
    EXPECT_FALSE(read_signature(sig.substr(0, n))) << n;
  // The loop above stops at size - 2 because dropping only the final newline still leaves all four
  // lines whole.
  EXPECT_TRUE(read_signature(sig.substr(0, sig.size() - 1))); // without the last newline
  // Rewrites every line end as CR LF, which the reader must accept too.
  std::string crlf;
  for (char c : sig)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(read_signature(crlf));
  // Searching again from just after the first line end finds the end of the second line, so the
  // last case keeps the genuine trusted comment and second signature. Its replacement block is 2 +
  // 72 = 74 bytes, the length of a real one, under the unknown mark "EE".
  const auto lines_end = sig.find('\n');
  EXPECT_FALSE(read_signature(sig + "more\n"));
  EXPECT_FALSE(read_signature("untrusted comment: x\n" + b64("EE" + std::string(72, 'a')) +
                              sig.substr(sig.find('\n', lines_end + 1))));
}

TEST(Minisign, VerifyRefusesBadBase64) {
  const Signer signer;
  const std::string key = b64(signer.public_key_file());
  const std::string sig = b64(signer.sign("f", "version:1.2.0"));
  // Cutting one or two characters leaves a length that is not a multiple of four, which padded
  // base64 cannot have. An empty key or signature is refused as well.
  const std::pair<std::string, std::string> kCases[] = {
      {key.substr(0, key.size() - 1), sig},
      {key, sig.substr(0, sig.size() - 2)},
      {key + "=", sig},
      {key, "!" + sig},
      {"", sig},
      {key, ""},
  };
  for (const auto& [k, s] : kCases)
    EXPECT_FALSE(verify(span_of("f"), s, k, "1.2.0")) << k << " / " << s;
}

TEST(Minisign, TrustedCommentVersion) {
  struct Case {
    std::string_view comment;
    std::string_view announced;
    bool ok;
  };
  // Fields are separated by tabs. A comment without a version field passes, but an empty field
  // does not. Versions that parse are compared as versions, so "v1.2.0" equals "1.2.0", while
  // "1.2.0+b" differs because build metadata counts.
  constexpr Case kCases[] = {
      {"version:1.2.0", "1.2.0", true},
      {"version:v1.2.0", "1.2.0", true},
      {"timestamp:1\tfile:x\tversion:1.2.0", "1.2.0", true},
      {"no version here", "1.2.0", true},
      {"", "1.2.0", true},
      {"version:1.2.1", "1.2.0", false},
      {"version:1.2.0+b", "1.2.0", false},
      {"version:1.2.0\tversion:9.9.9", "1.2.0", true}, // the first field decides
      {"version:9.9.9\tversion:1.2.0", "1.2.0", false},
      {"file:x version:9.9.9", "1.2.0", true}, // not a field of its own
      {"version:", "1.2.0", false},
      {"version:nightly", "nightly", true}, // neither parses: exact text
      {"version:Nightly", "nightly", false},
      {"version: 1.2.0", "1.2.0", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(check_trusted_version(c.comment, c.announced).ok(), c.ok) << c.comment;
}

} // namespace
} // namespace corvane::update
