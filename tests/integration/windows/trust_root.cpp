// Adds the certificate authority on standard input (PEM) to the current user's Root
// store: inside a test's own Wine prefix, what an administrator does for a company's
// authority on Windows. A program of its own, because a process's chain engine keeps
// the store as it was when the process first used it.
#include <windows.h>

#include <wincrypt.h>

#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string der_from_pem(const std::string& pem) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            nullptr, &size, nullptr, nullptr))
    return {};
  std::string der(size, '\0');
  if (!CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                            reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr))
    return {};
  der.resize(size);
  return der;
}

bool trust_root(const std::string& pem) {
  const std::string der = der_from_pem(pem);
  if (der.empty()) return false;
  HCERTSTORE root =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (!root) return false;
  const bool added = CertAddEncodedCertificateToStore(
      root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
      static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(root, 0);
  return added;
}

} // namespace

int main() {
  std::ostringstream pem;
  pem << std::cin.rdbuf();
  return trust_root(pem.str()) ? 0 : 1;
}
