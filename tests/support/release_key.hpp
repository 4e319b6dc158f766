// A minisign key pair made by the real minisign tool in a private folder, and the
// texts a release publishes: the base64 public key and base64 signatures.
#pragma once

#include <string>
#include <string_view>

namespace corvane::test {

class ReleaseKey {
public:
  ReleaseKey();
  ~ReleaseKey();
  ReleaseKey(const ReleaseKey&) = delete;
  ReleaseKey& operator=(const ReleaseKey&) = delete;

  bool ready() const { return !public_key_.empty(); }
  // base64 of the public-key file: the release public key's form.
  const std::string& public_key() const { return public_key_; }
  // base64 of the signature file `minisign -S` writes for `file`; empty on failure.
  std::string sign(std::string_view file, const std::string& trusted_comment) const;

private:
  std::string dir_;
  std::string public_key_;
};

std::string base64(std::string_view bytes);

} // namespace corvane::test
