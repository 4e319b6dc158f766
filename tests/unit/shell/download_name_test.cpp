#include "shell/download_name.hpp"

#include <gtest/gtest.h>

namespace corvane::shell {
namespace {

struct NameCase {
  std::string_view suggested;
  std::string_view saved;
};

constexpr NameCase kNames[] = {
    {"report.pdf", "report.pdf"},
    {"Quarterly report 2026.xlsx", "Quarterly report 2026.xlsx"},
    {"Résumé.pdf", "Résumé.pdf"},
    // Only the last component is kept: nothing is saved outside the folder.
    {"../../.bashrc", "bashrc"},
    {"/etc/passwd", "passwd"},
    {"..\\..\\autorun.inf", "autorun.inf"},
    {"a/b\\c.txt", "c.txt"},
    // Nothing hidden, nothing that names the folder or its parent.
    {".profile", "profile"},
    {" . .ssh", "ssh"},
    {".", "download"},
    {"..", "download"},
    {"dir/", "download"},
    {"", "download"},
    {"   ", "download"},
    // Trailing dots and spaces, which some file systems drop, and control characters.
    {"invoice.pdf. . ", "invoice.pdf"},
    {"line\nbreak\t.txt", "linebreak.txt"},
    {"nul\x01\x7f.txt", "nul.txt"},
    {"\x1b", "download"},
};

TEST(DownloadFileName, KeepsOneNameInsideTheFolder) {
  for (const auto& c : kNames)
    EXPECT_EQ(download_file_name(c.suggested), c.saved) << c.suggested;
}

TEST(DownloadFileName, CutsLongNamesKeepingTheExtensionAndWholeCharacters) {
  const std::string long_stem(300, 'a');
  const std::string kept = download_file_name(long_stem + ".pdf");
  EXPECT_EQ(kept.size(), 200u);
  EXPECT_EQ(kept.substr(kept.size() - 5), "a.pdf");
  // 150 two-byte characters: the cut falls between two of them.
  std::string accents;
  for (int i = 0; i < 150; ++i)
    accents += "é";
  const std::string cut = download_file_name(accents + "é");
  EXPECT_EQ(cut.size(), 200u);
  EXPECT_EQ(cut, accents.substr(0, 200));
  const std::string odd = download_file_name("x" + accents);
  EXPECT_EQ(odd.size(), 199u);
  // A name whose "extension" is most of it is cut like any other.
  EXPECT_EQ(download_file_name("x." + long_stem).size(), 200u);
}

// Where the cut falls, a dot or a space may end the name again, or nothing whole of
// its stem may be left (bytes that are no character's start).
TEST(DownloadFileName, ANameCutShortIsStillOneVisibleName) {
  const std::string a199(199, 'a');
  const std::string stray(250, '\x80');
  const struct {
    std::string suggested;
    std::string saved;
  } kCuts[] = {
      {a199 + " b", a199},
      {a199 + "." + std::string(60, 'b'), a199},
      {std::string(190, 'a') + std::string(20, ' ') + "x.pdf", std::string(190, 'a') + ".pdf"},
      {stray, "download"},
      {stray + ".pdf", "download.pdf"},
  };
  for (const auto& c : kCuts)
    EXPECT_EQ(download_file_name(c.suggested), c.saved) << c.suggested.size();
}

struct NumberCase {
  std::string_view name;
  unsigned n;
  std::string_view candidate;
};

constexpr NumberCase kNumbers[] = {
    {"report.pdf", 0, "report.pdf"},       {"report.pdf", 1, "report (1).pdf"},
    {"report.pdf", 12, "report (12).pdf"}, {"archive.tar.gz", 2, "archive.tar (2).gz"},
    {"README", 1, "README (1)"},           {"download", 3, "download (3)"},
};

TEST(NumberedFileName, PutsTheNumberBeforeTheExtension) {
  for (const auto& c : kNumbers)
    EXPECT_EQ(numbered_file_name(c.name, c.n), c.candidate) << c.name << " " << c.n;
}

} // namespace
} // namespace corvane::shell
