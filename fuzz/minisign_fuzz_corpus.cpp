// Runs the minisign fuzz body over key and signature files as minisign writes them,
// with Windows line ends, cut short and with foreign algorithms; over a key, a
// signature and the file it signs, NUL between them; and over every prefix of each.
#include <string>
#include <string_view>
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

// A key pair of the real minisign 0.11, a prehashed signature of kSignedFile and a
// legacy one of the same file (minisign -S -l).
constexpr const char* kSignedFile = "installer bytes\n";
constexpr const char* kSignerKey = "untrusted comment: minisign public key C10F2B7BAF120176\n"
                                   "RWR2ARKveysPwV8XbZHv1PzfXdZSaw3/o2xvJuXxmebcd6AhCSkJYAWy\n";
constexpr const char* kPrehashed =
    "untrusted comment: signature from minisign secret key\n"
    "RUR2ARKveysPwWZZsexzUzRlzwshhfYA8/XSsf2dSvz6lsg2YfZbEdTVUm4zzn8BQTVkW/"
    "yojOB7bH7CCwwdkP71HNCMuS+"
    "btQ0=\n"
    "trusted comment: timestamp:1766059200\tfile:installer\tversion:1.2.0\n"
    "0Db3x6MW7+28RjGCqhIONP6YGc2O2iBe5hXpvHwk9eCgyF10s9X4iRhfU7i7ak2fMoCf9R1IgfKD8Qi4by+xAQ==\n";
constexpr const char* kLegacy =
    "untrusted comment: signature from minisign secret key\n"
    "RWR2ARKveysPwWA6AYPEMGMoxQgrSHzimyqlTtyV9a7pTeYLGn4vSxFqYZUDhr9mOYld1VwY8kVgXegCfyRIE7eD/"
    "k8SzH415A4=\n"
    "trusted comment: version:1.2.0\n"
    "SXpXC8PD1joPeyMGOQMCZ5iWHuD+h6HR+cjQNLs/Pg5cBhJ4nqfg9Nfhg/adYA6nQNcIJv800AbT/xcTLb8pBA==\n";

// A key, a signature and a file, as one input.
std::string split(std::string_view key, std::string_view signature, std::string_view file) {
  std::string out(key);
  out += '\0';
  out += signature;
  out += '\0';
  out += file;
  return out;
}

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
      split(kSignerKey, kPrehashed, kSignedFile),
      split(kSignerKey, kLegacy, kSignedFile),
      split(kSignerKey, kPrehashed, "installer bytes\r\n"),
      split(kKey, kPrehashed, kSignedFile),
      split(kSignerKey, kSignature, ""),
  };
}

} // namespace

int main(int argc, char** argv) {
  return corvane::fuzz::run_corpus(seeds(), argc, argv);
}
