// Runs the policy fuzz body over addresses and path texts that sit on the rules'
// edges, and over every prefix of each, so that its invariants are checked by every
// test run, with any compiler.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "fuzz/corpus.hpp"

namespace {

constexpr std::string_view seeds[] = {
    "about:blank",
    "about:blank#top",
    "mailto:someone@corvane.example",
    "https://app.corvane.example/inbox?tab=2#latest",
    "https://app.corvane.example:443/api/keys",
    "https://user:pw@app.corvane.example/",
    "http://app.corvane.example/",
    "https://eu.app.corvane.example/",
    "https://accounts.google.com:8443/o/oauth2",
    "https://github.com/login/oauth/authorize",
    "https://github.com/login/oauthx",
    "https://twitter.com/i/oauth2",
    "blob:https://app.corvane.example/0b4e1c2a",
    "javascript:alert(1)",
    "/chat/123?tab=2#latest",
    "/caf%C3%A9",
    "/%61pi/keys",
    "/.well-known/x",
    "/a/%2e%2e/b",
    "//evil.example/x",
    "/\\evil.example",
    "/x?next=//evil.example",
    "/%E2%82%AC/%F0%9F%98%80",
};

} // namespace

int main(int argc, char** argv) {
  return corvane::fuzz::run_corpus(seeds, argc, argv);
}
