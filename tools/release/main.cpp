// Signs a release's installer and writes the manifest the release server publishes.
//
//   corvane_release --key release.key --installer Corvane-1.2.0-setup.exe --version 1.2.0
//                   --url https://releases.example/Corvane-1.2.0-setup.exe
//                   --manifest latest.json [--notes TEXT] [--pub-date RFC3339]
//                   [--platform windows-x86_64-nsis]
//
// The key is a minisign secret key; an encrypted one takes its password from the first
// line of standard input. The signature is written beside the installer (".minisig"),
// so `minisign -V` can check it, and its base64 text goes into the manifest. Its
// trusted comment names the version, which the client compares with the manifest's.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>
#include <sodium.h>

#include "tools/release/sign.hpp"
#include "update/rfc3339.hpp"
#include "update/semver.hpp"

namespace {

namespace fs = std::filesystem;

int usage() {
  std::cerr << "usage: corvane_release --key FILE --installer FILE --version V --url URL "
               "--manifest FILE [--notes TEXT] [--pub-date RFC3339] [--platform KEY]\n";
  return 2;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();
  return out;
}

std::string utc_now_rfc3339() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

int fail(const std::string& message) {
  std::cerr << "corvane_release: " << message << "\n";
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> opts = {{"--platform", "windows-x86_64-nsis"}};
  for (int i = 1; i + 1 < argc; i += 2)
    opts[argv[i]] = argv[i + 1];
  for (const char* required : {"--key", "--installer", "--version", "--url", "--manifest"})
    if (!opts.count(required)) return usage();
  if (sodium_init() < 0) return fail("libsodium cannot start");

  const std::string& version = opts["--version"];
  if (!corvane::update::parse_semver(corvane::update::strip_v(version)))
    return fail("the version is not a semantic version: " + version);
  const std::string pub_date = opts.count("--pub-date") ? opts["--pub-date"] : utc_now_rfc3339();
  if (!corvane::update::is_rfc3339_date_time(pub_date))
    return fail("the publication date is not an RFC 3339 date-time: " + pub_date);

  auto key_file = read_file(opts["--key"]);
  if (!key_file) return fail("cannot read the key " + opts["--key"]);
  auto encrypted = corvane::release::is_encrypted(*key_file);
  if (!encrypted) return fail(encrypted.error().message);
  std::optional<std::string> password;
  if (*encrypted) {
    std::string line;
    std::getline(std::cin, line);
    password = line;
  }
  auto key = corvane::release::read_secret_key(*key_file, password);
  if (!key) return fail(key.error().message);

  const fs::path installer_path = opts["--installer"];
  auto installer = read_file(installer_path);
  if (!installer) return fail("cannot read the installer " + installer_path.string());
  const std::string trusted = "timestamp:" + std::to_string(std::time(nullptr)) +
                              "\tfile:" + installer_path.filename().string() +
                              "\tversion:" + version;
  const std::string signature = corvane::release::sign(
      {reinterpret_cast<const std::uint8_t*>(installer->data()), installer->size()}, trusted, *key);
  if (!(std::ofstream(installer_path.string() + ".minisig", std::ios::binary) << signature))
    return fail("cannot write the signature");

  nlohmann::json manifest = {
      {"version", version},
      {"pub_date", pub_date},
      {"platforms",
       {{opts["--platform"], {{"url", opts["--url"]}, {"signature", base64(signature)}}}}},
  };
  if (opts.count("--notes")) manifest["notes"] = opts["--notes"];
  if (!(std::ofstream(opts["--manifest"]) << manifest.dump(2) << "\n"))
    return fail("cannot write the manifest");
  return 0;
}
