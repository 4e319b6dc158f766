/*
 * Drives the real minisign tool through the shell and hands its output files back as base64 text.
 * The constructor makes a folder of its own and a key pair in it, and sign() reuses that folder
 * and secret key for each signature. The public key text is set last, so ready() is true only when
 * every earlier step worked.
 */
#include "tests/support/release_key.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sodium.h>

namespace corvane::test {

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

int run(const std::string& command) {
  // Standard input is /dev/null so that a prompt from the tool gets end of file instead of
  // blocking the test run.
  return std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
}

} // namespace

std::string base64(std::string_view bytes) {
  if (sodium_init() < 0) return {};
  // The macro's length counts a terminating NUL, which pop_back() drops below: 3 input bytes give
  // 5, and 4 characters remain.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

ReleaseKey::ReleaseKey() {
  char tmpl[] = "/tmp/corvane-release-key-XXXXXX";
  if (!mkdtemp(tmpl)) return;
  dir_ = tmpl;
  // -W leaves the secret key without a password, so neither this call nor sign() needs one typed
  // in.
  if (run("minisign -G -W -p '" + dir_ + "/k.pub' -s '" + dir_ + "/k.sec'") != 0) return;
  public_key_ = base64(read_all(dir_ + "/k.pub"));
}

ReleaseKey::~ReleaseKey() {
  if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

std::string ReleaseKey::sign(std::string_view file, const std::string& trusted_comment) const {
  const std::string path = dir_ + "/installer";
  // The temporary stream closes at the end of this statement, so the file is complete on disk
  // before minisign reads it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << file;
  // The path is the same on each call; without this, a signature left by an earlier call could
  // pass for the new one.
  std::filesystem::remove(path + ".minisig");
  if (run("minisign -S -s '" + dir_ + "/k.sec' -m '" + path + "' -t '" + trusted_comment + "'") !=
      0)
    return {};
  return base64(read_all(path + ".minisig"));
}

} // namespace corvane::test
