// Keys and signatures made by the real minisign tool, checked by the client's verify.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sodium.h>

#include "update/minisign.hpp"

namespace corvane::update {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string b64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

int run(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
}

std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class MinisignInterop : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    char tmpl[] = "/tmp/corvane-minisign-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(run(tool("-G -W -p " + q(dir_ / "a.pub") + " -s " + q(dir_ / "a.sec"))), 0);
    ASSERT_EQ(run(tool("-G -W -p " + q(dir_ / "b.pub") + " -s " + q(dir_ / "b.sec"))), 0);
    installer_ = std::string("MZ") + std::string(100000, '\x5a') + "end";
    write_file(dir_ / "installer.exe", installer_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string q(const fs::path& p) { return "'" + p.string() + "'"; }
  static std::string tool(const std::string& args) {
    return std::string(CORVANE_MINISIGN) + " " + args;
  }

  // The signature file minisign writes for the installer with `key` and the comment.
  std::string sign(const std::string& key, const std::string& trusted, bool legacy = false) {
    const fs::path sig = dir_ / "installer.exe.minisig";
    fs::remove(sig);
    EXPECT_EQ(
        run(tool(std::string("-S ") + (legacy ? "-l " : "") + "-s " + q(dir_ / (key + ".sec")) +
                 " -m " + q(dir_ / "installer.exe") + " -t '" + trusted + "'")),
        0);
    return read_file(sig);
  }
  std::string pubkey(const std::string& key) { return b64(read_file(dir_ / (key + ".pub"))); }

  fs::path dir_;
  std::string installer_;
};

TEST_F(MinisignInterop, ItsKeysAndSignaturesVerify) {
  // Usually 152 characters; minisign writes the key id in its comment without leading
  // zeros, so a key whose id starts with a zero digit is shorter.
  const std::string key = pubkey("a");
  for (bool legacy : {false, true}) {
    const std::string sig = sign("a", "timestamp:1766059200\tversion:1.2.0", legacy);
    EXPECT_EQ(read_signature(sig)->prehashed, !legacy);
    auto r = verify(span_of(installer_), b64(sig), key, "1.2.0");
    EXPECT_TRUE(r) << (legacy ? "legacy: " : "prehashed: ") << r.error().message;
  }
  // No version field: accepted.
  EXPECT_TRUE(verify(span_of(installer_), b64(sign("a", "release build")), key, "1.2.0"));
}

TEST_F(MinisignInterop, EveryTamperingFails) {
  const std::string key = pubkey("a");
  const std::string sig = sign("a", "version:1.2.0");

  std::string file = installer_;
  file[50000] ^= 0x01;
  EXPECT_FALSE(verify(span_of(file), b64(sig), key, "1.2.0")) << "a flipped byte in the file";

  // A flipped bit in the signature itself (in the base64 text of the second line, past
  // the algorithm and key id).
  const auto line2 = sig.find('\n') + 1;
  std::string bad_sig = sig;
  bad_sig[line2 + 30] = bad_sig[line2 + 30] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(verify(span_of(installer_), b64(bad_sig), key, "1.2.0")) << "the signature";

  // The trusted comment edited to name the release the manifest announces.
  const std::string other = sign("a", "version:1.1.0");
  std::string edited = other;
  edited.replace(edited.find("version:1.1.0"), 13, "version:1.2.0");
  EXPECT_FALSE(verify(span_of(installer_), b64(edited), key, "1.2.0")) << "the trusted comment";

  // Signed by another key: its key id differs.
  auto wrong = verify(span_of(installer_), b64(sign("b", "version:1.2.0")), key, "1.2.0");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "the signature was made with another key");

  // A good signature whose trusted comment names another version than the manifest.
  auto mismatch = verify(span_of(installer_), b64(other), key, "1.2.0");
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().message, "the signature is for another version");
}

} // namespace
} // namespace corvane::update
