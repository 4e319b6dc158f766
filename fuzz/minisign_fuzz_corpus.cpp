// Runs the minisign fuzz body over key and signature files as minisign writes them,
// with Windows line ends, cut short and with foreign algorithms, and over every prefix
// of each.
#include <string>
#include <vector>

#include "fuzz/corpus.hpp"

namespace {

// A key pair and a prehashed signature of the file "installer" by the real minisign.
constexpr const char* kKey = "untrusted comment: minisign public key 8D1B6D1DC1D4E2F3\n"
                             "RWTz4tTBHW0bjZLrlrlxwMYIyXtAs9QI4g7Z5B7zCEAb6Vn6KiXYcRJb\n";
constexpr const char* kSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RUTz4tTBHW0bjbWb7J7G1x1ZyQPCh2hGXXJ3Y8w4E1d2b9nWQz0l9iVf2nCkFjkEn3y3K1rZ3JtQ6A3XrvVqYQe5bN"
    "0Af8u8zg8=\n"
    "trusted comment: timestamp:1766059200\tfile:installer\tversion:1.2.0\n"
    "6Tq3Kx2GvQh8mF5jM0A3Z6Wc1Lh7oPqf7bZ2nY4sX9uV1tR8eK3wJ6dC0aB5gH2iN4kL7mO9pQ1rS3tU5vW7xA==\n";

std::vector<std::string> seeds() {
  std::string crlf;
  for (const char* c = kSignature; *c; ++c)
    crlf += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
  return {
      kKey,
      kSignature,
      crlf,
      std::string(kKey) + kSignature,
      "untrusted comment: x\nRWQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n",
      "untrusted comment: "
      "x\nRUQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
      "AAAAAAAAAAA=\ntrusted comment: version:\n=\n",
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk=",
      "%%%%",
      "",
  };
}

} // namespace

int main() {
  return corvane::fuzz::run_corpus(seeds());
}
