// The release tool's signatures against the real minisign, and its manifest against the
// client's reader and verify.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sodium.h>

#include "update/manifest.hpp"
#include "update/minisign.hpp"

namespace corvane::update {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty string, not an error; the caller notices when the
// content is parsed or verified.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// sodium's encoded length counts a terminating NUL, which pop_back removes: 3 bytes need a buffer
// of 5 and give 4 characters.
std::string b64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

// The input is printf's format string inside single quotes. Callers therefore write a line end as
// "\\n", which printf expands, and must avoid quotes and percent signs. The status is that of the
// last command in the pipe, and with no input the command reads end of file at once instead of
// waiting.
int run(const std::string& command, const std::string& input = "") {
  return std::system(("printf '" + input + "' | " + command + " >/dev/null 2>&1").c_str());
}

// Quotes a path for the shell; the path must not contain a single quote itself.
std::string q(const fs::path& p) {
  return "'" + p.string() + "'";
}

class ReleaseTool : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_GE(sodium_init(), 0);
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/corvane-release-tool-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    installer = dir / "Corvane-1.2.0-setup.exe";
    // The temporary stream closes at the end of the statement, so the whole installer is on disk
    // before a tool reads it.
    std::ofstream(installer, std::ios::binary) << "MZ" << std::string(20000, '\x01');
  }
  void TearDown() override { fs::remove_all(dir); }

  // Signs with the tool; true when it succeeded.
  bool release(const fs::path& key, const std::string& password = "") {
    // No password means empty standard input, which suits a key made with -W.
    return run(std::string(CORVANE_RELEASE_TOOL) + " --key " + q(key) + " --installer " +
                   q(installer) + " --version v1.2.0 --url https://releases.example/i.exe" +
                   " --notes Fixes --manifest " + q(dir / "latest.json"),
               password) == 0;
  }
  // minisign's own verdict on the tool's signature.
  bool minisign_accepts(const fs::path& pub) {
    // No signature path is given, so minisign looks for its default, the installer's name with
    // ".minisig" added.
    return run(std::string(CORVANE_MINISIGN) + " -V -p " + q(pub) + " -m " + q(installer)) == 0;
  }

  fs::path dir, installer;
};

TEST_F(ReleaseTool, ItsSignaturesVerifyWithMinisignAndInTheClient) {
  // -W makes a key without a password, so nothing is asked for here or when the tool signs.
  ASSERT_EQ(run(std::string(CORVANE_MINISIGN) + " -G -W -p " + q(dir / "k.pub") + " -s " +
                q(dir / "k.sec")),
            0);
  ASSERT_TRUE(release(dir / "k.sec"));
  EXPECT_TRUE(minisign_accepts(dir / "k.pub"));

  auto manifest = read_manifest(read_file(dir / "latest.json"));
  ASSERT_TRUE(manifest) << manifest.error().message;
  // From here on the address, signature and version all come from the manifest, as they do for a
  // client.
  auto update = choose_update(*manifest);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->url, "https://releases.example/i.exe");
  const std::string bytes = read_file(installer);
  auto verified = verify({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                         update->signature, b64(read_file(dir / "k.pub")), update->version);
  EXPECT_TRUE(verified) << verified.error().message;
  // The trusted comment names the version: another announced version is refused.
  EXPECT_FALSE(verify({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                      update->signature, b64(read_file(dir / "k.pub")), "1.2.1"));
}

TEST_F(ReleaseTool, EncryptedKeysTakeTheirPasswordFromStandardInput) {
  // minisign asks for a new password twice, hence the two lines.
  ASSERT_EQ(
      run(std::string(CORVANE_MINISIGN) + " -G -p " + q(dir / "k.pub") + " -s " + q(dir / "k.sec"),
          "pass word\\npass word\\n"),
      0);
  // The wrong password goes first: after a successful run, latest.json would exist and the next
  // check would prove nothing.
  EXPECT_FALSE(release(dir / "k.sec", "wrong\\n"));
  EXPECT_FALSE(fs::exists(dir / "latest.json"));
  ASSERT_TRUE(release(dir / "k.sec", "pass word\\n"));
  EXPECT_TRUE(minisign_accepts(dir / "k.pub"));
}

} // namespace
} // namespace corvane::update
