/*
 * Checks how an update manifest is read and how one installer is chosen from it. read_manifest
 * parses the JSON text and validates its members; choose_update then takes that result and picks a
 * URL, signature and version. A manifest without an entry for this platform is therefore read
 * successfully and fails in the second step. The test inputs are joined from JSON fragments that
 * carry no outer braces.
 */
#include <gtest/gtest.h>

#include "update/manifest.hpp"

namespace corvane::update {
namespace {

// kNsis and kPlain are members for the "platforms" object, while kTop holds two members for the
// manifest itself. Each has a different URL, so the test can tell which one was chosen.
constexpr std::string_view kNsis =
    R"("windows-x86_64-nsis":{"url":"https://r.example/nsis.exe","signature":"nsis-sig"})";
constexpr std::string_view kPlain =
    R"("windows-x86_64":{"url":"https://r.example/plain.msi","signature":"plain-sig"})";
constexpr std::string_view kTop = R"("url":"https://r.example/top.exe","signature":"top-sig")";

// The members follow a comma, so they must not be empty or end in a comma of their own; either
// would leave invalid JSON.
std::string manifest(std::string_view members) {
  return R"({"version":"1.2.0",)" + std::string(members) + "}";
}

TEST(Manifest, ChoosesTheInstallerByPlatformKeyThenTopLevel) {
  struct Case {
    std::string body;
    std::string_view url; // empty: the check fails
  };
  // In the first entry the plain key comes before the nsis key, so simply taking the first entry
  // found would fail: the more specific key has to win.
  const Case kCases[] = {
      {manifest("\"platforms\":{" + std::string(kPlain) + "," + std::string(kNsis) + "}"),
       "https://r.example/nsis.exe"},
      {manifest("\"platforms\":{" + std::string(kPlain) + "}"), "https://r.example/plain.msi"},
      {manifest("\"platforms\":{" + std::string(kNsis) + "}"), "https://r.example/nsis.exe"},
      // platforms takes precedence over the top level, even when it has no entry of ours.
      {manifest(R"("platforms":{"linux-x86_64":{"url":"https://r.example/l","signature":"l"}},)" +
                std::string(kTop)),
       ""},
      {manifest("\"platforms\":{}," + std::string(kTop)), ""},
      {manifest(std::string(kTop)), "https://r.example/top.exe"},
      // Unknown members are ignored, in the manifest and in an entry.
      {manifest(R"("extra":[1,{"a":null}],"platforms":{"windows-x86_64":{"url":)"
                R"("https://r.example/x","signature":"s","with_elevated_task":true}})"),
       "https://r.example/x"},
  };
  for (const auto& c : kCases) {
    auto read = read_manifest(c.body);
    // A failed read ends the test here, because the next line dereferences the result.
    ASSERT_TRUE(read) << c.body << ": " << read.error().message;
    auto update = choose_update(*read);
    EXPECT_EQ(update.ok(), !c.url.empty()) << c.body;
    // Both conditions are needed: a wrong outcome has been reported just above, and update may be
    // dereferenced only when it holds a value.
    if (update && !c.url.empty()) {
      EXPECT_EQ(update->url, c.url) << c.body;
    }
  }
}

TEST(Manifest, ReadsTheVersionAndCarriesItNormalised) {
  // With no "version" member the version comes from "name", and its leading "v" letters are
  // dropped: "vv2.0.0-rc.1" becomes "2.0.0-rc.1".
  auto read = read_manifest(R"({"name":"vv2.0.0-rc.1",)" + std::string(kTop) + "}");
  ASSERT_TRUE(read) << read.error().message;
  auto update = choose_update(*read);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->version, "2.0.0-rc.1");
  EXPECT_EQ(update->signature, "top-sig");
  // "version" wins over "name".
  read = read_manifest(R"({"version":"1.0.0","name":"9.0.0",)" + std::string(kTop) + "}");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->version.to_string(), "1.0.0");
}

TEST(Manifest, RefusesMissingOrMalformedRequiredMembers) {
  // A wrong type in an optional member refuses the whole manifest, as with "notes":5. The date
  // 2026-02-30 has the right form but names a day that does not exist. The NUL byte is added as
  // std::string(1, '\0') because a "\0" literal would convert to an empty string and test nothing.
  const std::string kBad[] = {
      "",
      "not json",
      "[]",
      "\"1.2.0\"",
      R"({"version":"1.2.0",)" + std::string(kTop), // cut short
      "{" + std::string(kTop) + "}",                // no version
      R"({"version":120,)" + std::string(kTop) + "}",
      R"({"version":"1.2",)" + std::string(kTop) + "}",
      R"({"version":"1.2.0","signature":"s"})",
      R"({"version":"1.2.0","url":"https://r.example/i"})",
      R"({"version":"1.2.0","url":"relative/i.exe","signature":"s"})",
      R"({"version":"1.2.0","url":7,"signature":"s"})",
      R"({"version":"1.2.0","url":"https://r.example/i","signature":null})",
      R"({"version":"1.2.0","platforms":[]})",
      R"({"version":"1.2.0","platforms":{"windows-x86_64":"https://r.example/i"}})",
      R"({"version":"1.2.0","platforms":{"windows-x86_64":{"url":"https://r.example/i"}}})",
      manifest(R"("notes":5,)" + std::string(kTop)),
      manifest(R"("pub_date":"yesterday",)" + std::string(kTop)),
      manifest(R"("pub_date":"2026-02-30T00:00:00Z",)" + std::string(kTop)),
      manifest(R"("pub_date":17,)" + std::string(kTop)),
      // nlohmann's reader would stop at the NUL byte and read the first manifest.
      manifest(std::string(kTop)) + std::string(1, '\0') + R"({"version":"9.0.0"})",
      manifest(std::string(kTop)) + std::string(1, '\0'),
  };
  for (const auto& body : kBad)
    EXPECT_FALSE(read_manifest(body)) << body;
}

TEST(Manifest, OptionalMembersMayBeMissingOrNull) {
  // An explicit null counts as absent here, whereas a null "signature" is refused above. The date
  // in the last entry has a numeric offset instead of "Z".
  const std::string kGood[] = {
      manifest(std::string(kTop)),
      manifest(R"("notes":null,"pub_date":null,)" + std::string(kTop)),
      manifest(R"("notes":"Fixes","pub_date":"2026-12-18T12:00:00+01:00",)" + std::string(kTop)),
  };
  for (const auto& body : kGood)
    EXPECT_TRUE(read_manifest(body)) << body;
}

} // namespace
} // namespace corvane::update
