/*
 * Checks how an installer is recognised by its first bytes, how it is named on disk and how its
 * command line is built. Most tests are tables of input and expected output, run in a loop that
 * prints the failing entry. The quoting and NSIS tests also feed their result through
 * shell::split_command_line and expect the original arguments back. The last test pins that
 * splitter's own rules, so look there first when a round trip breaks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shell/command_line.hpp"
#include "update/installer.hpp"

namespace corvane::update {
namespace {

TEST(Installer, KindByFirstBytes) {
  using K = InstallerKind;
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::optional<K> kind;
  };
  // Two bytes are enough for nsis, while msi needs all eight: the entry with seven gives nullopt.
  // The 0x50 0x4B 0x30 0x30 prefix makes a zip when 0x50 0x4B 0x03 0x04 follows, but not when 0x50
  // 0x4B 0x05 0x06 does, although those four bytes alone are accepted.
  const Case kCases[] = {
      {{0x4D, 0x5A, 0x90, 0x00}, K::nsis},
      {{0x4D, 0x5A}, K::nsis},
      {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0x00}, K::msi},
      {{0x50, 0x4B, 0x03, 0x04, 0x14}, K::zip},
      {{0x50, 0x4B, 0x05, 0x06}, K::zip},
      {{0x50, 0x4B, 0x07, 0x08}, K::zip},
      {{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}, K::zip},
      {{}, std::nullopt},
      {{0x4D}, std::nullopt},
      {{0x5A, 0x4D}, std::nullopt},
      {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A}, std::nullopt}, // cut short
      {{0x50, 0x4B, 0x01, 0x02}, std::nullopt},
      {{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x05, 0x06}, std::nullopt},
      {{'#', '!', '/', 'b', 'i', 'n'}, std::nullopt},
      {{0x7F, 'E', 'L', 'F'}, std::nullopt},
  };
  // The message gives the index, counted from 0, so "case 7" is the empty input.
  for (std::size_t i = 0; i < std::size(kCases); ++i)
    EXPECT_EQ(installer_kind(kCases[i].bytes), kCases[i].kind) << "case " << i;
}

TEST(Installer, SavedNames) {
  EXPECT_EQ(installer_file_name("Corvane", "1.2.0", InstallerKind::nsis),
            "Corvane-1.2.0-installer.exe");
  // The pre-release part goes into the name unchanged, with its own hyphen and dot.
  EXPECT_EQ(installer_file_name("Corvane", "1.2.0-rc.1", InstallerKind::msi),
            "Corvane-1.2.0-rc.1-installer.msi");
  EXPECT_EQ(updater_folder_prefix("Corvane", "1.2.0"), "Corvane-1.2.0-updater-");
}

TEST(Installer, QuotedArgumentsComeBackThroughCommandLineToArgvWRules) {
  struct Case {
    std::string_view arg;
    std::string_view quoted;
  };
  constexpr Case kCases[] = {
      {"plain", "plain"},
      {"corvane://inbox", R"("corvane://inbox")"},
      {"with space", R"("with space")"},
      {"", R"("")"},
      {"tab\there", "\"tab\there\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\path\)", R"(C:\path\)"},
      {R"(C:\my path\)", R"("C:\my path\\")"},
      {R"(a\\"b)", R"("a\\\\\"b")"},
      {R"(back\slash)", R"(back\slash)"},
      {"https://app.corvane.example/inbox?q=a b", R"("https://app.corvane.example/inbox?q=a b")"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(quote_argument(c.arg), c.quoted) << c.arg;
    // Each argument alone, and between others, comes back unchanged.
    const std::string line = "first " + quote_argument(c.arg) + " last";
    // The neighbours reveal a quote left open, which would pull "last" into the middle argument.
    const std::vector<std::string> expected = {"first", std::string(c.arg), "last"};
    EXPECT_EQ(shell::split_command_line(line), expected) << line;
  }
}

TEST(Installer, NsisParametersForTheModes) {
  const std::vector<std::string> link = {"corvane://inbox"};
  // Passive adds /P and /R, quiet adds /S and /R, and basic adds neither. The forwarded arguments
  // come last, after /ARGS, which is written even when there are none.
  EXPECT_EQ(nsis_parameters(InstallMode::passive, link),
            R"(/P /UPDATE /R /ARGS "corvane://inbox")");
  EXPECT_EQ(nsis_parameters(InstallMode::quiet, link), R"(/S /UPDATE /R /ARGS "corvane://inbox")");
  EXPECT_EQ(nsis_parameters(InstallMode::basic, link), R"(/UPDATE /ARGS "corvane://inbox")");
  EXPECT_EQ(nsis_parameters(InstallMode::passive, {}), "/P /UPDATE /R /ARGS");

  // The empty argument and the one with an embedded quote are the easiest to lose when joining.
  // The line must split into four switches and four arguments, eight in all.
  const std::vector<std::string> args = {"corvane://inbox", "a b", "", "x\"y"};
  const std::string line = nsis_parameters(InstallMode::passive, args);
  std::vector<std::string> expected = {"/P", "/UPDATE", "/R", "/ARGS"};
  expected.insert(expected.end(), args.begin(), args.end());
  EXPECT_EQ(shell::split_command_line(line), expected) << line;
}

TEST(Installer, MsiParameters) {
  EXPECT_EQ(msi_parameters(R"(C:\Temp\Corvane-1.2.0-installer.msi)", InstallMode::passive,
                           {"corvane://inbox"}),
            R"(/i C:\Temp\Corvane-1.2.0-installer.msi /passive /promptrestart )"
            R"(AUTOLAUNCHAPP=True LAUNCHAPPARGS="""corvane://inbox""")");
  // Only the path with a space is quoted, and LAUNCHAPPARGS stays in the line with an empty value
  // when there is nothing to forward.
  EXPECT_EQ(msi_parameters(R"(C:\My Temp\p.msi)", InstallMode::basic, {}),
            R"(/i "C:\My Temp\p.msi" /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="")");
  EXPECT_EQ(msiexec_path(std::string(R"(C:\Windows)")), R"(C:\Windows\System32\msiexec.exe)");
  // Without a Windows directory the bare program name is used.
  EXPECT_EQ(msiexec_path(std::nullopt), "msiexec.exe");
}

TEST(CommandLine, SplitsByCommandLineToArgvWRules) {
  struct Case {
    std::string_view line;
    std::vector<std::string> args;
  };
  const Case kCases[] = {
      {"", {}},
      {"  \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {R"("a b" c)", {"a b", "c"}},
      {R"(a"b c"d)", {"ab cd"}},
      {R"(\\\"a)", {R"(\"a)"}},
      {R"(\\"a b")", {R"(\a b)"}},
      {R"(a\\b)", {R"(a\\b)"}},
      {R"("a""b")", {R"(a"b)"}},
      {R"("unterminated arg)", {"unterminated arg"}},
      {R"("")", {""}},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(shell::split_command_line(c.line), c.args) << c.line;
}

} // namespace
} // namespace corvane::update
