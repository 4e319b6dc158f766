// The update task from check to install against a local release server, on the
// headless runtime: what is saved, what is started, and that a started installer ends
// the client without the exit notification.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "shell/builder.hpp"
#include "shell/mock/mock_runtime.hpp"
#include "tests/integration/update/tls.hpp"
#include "tests/support/mock_client.hpp"
#include "tests/support/release_key.hpp"
#include "tests/support/release_server.hpp"
#include "tests/support/zip.hpp"
#include "update/unpack.hpp"
#include "update/updater.hpp"

namespace corvane::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kManifestPath = "/desktop/windows/latest.json";

// mkdtemp fills in the six X's in the string's own buffer, so `tmpl` holds the real folder name
// afterwards. An empty path means that the folder could not be made, and callers must check for
// it.
fs::path make_temp(const char* what) {
  std::string tmpl = std::string("/tmp/corvane-") + what + "-XXXXXX";
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Lists one level only, in no particular order. The tests therefore check the size before they use
// the first entry.
std::vector<fs::path> entries(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    out.push_back(e.path());
  return out;
}

// Each test gets its own server, signing key, two folders and headless client. `temp` is what the
// updater sees as the temporary folder and must hold nothing else, so that its entries are exactly
// what was saved. `records` takes what a started installer writes. A test publishes a release,
// calls run_update and then looks at the folders, the mock runtime and the exit log.
class InstallTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(key.ready());
    temp = make_temp("updater-tmp");
    records = make_temp("updater-records");
    ASSERT_FALSE(temp.empty() || records.empty());
    // The user's temporary-files folder, for this process only.
    const char* old = std::getenv("TMPDIR");
    // Copied into a string of its own, because the pointer from getenv may no longer be valid once
    // setenv has changed the variable.
    old_tmpdir = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("TMPDIR", temp.c_str(), 1);

    shell::Builder builder(
        [this]() -> Result<std::unique_ptr<shell::Runtime>> {
          auto made = std::make_unique<shell::mock::MockRuntime>();
          // Ownership moves to the builder with the return, so the raw pointer is kept here to let
          // tests read the mock's state.
          rt = made.get();
          return std::unique_ptr<shell::Runtime>(std::move(made));
        },
        {"corvane", "corvane://inbox"});
    // The recorder leaves "exit hook" in exit_log when the exit hooks run, which is how tests tell
    // an ordinary exit from one that skips them.
    builder.install(std::make_unique<test::ExitRecorder>(exit_log));
    auto b = builder.build();
    ASSERT_TRUE(b.ok());
    built.emplace(std::move(b.value()));
    // The current version 0.1.0 is lower than the published 1.2.0, so a release from publish()
    // counts as an update. run_update takes the settings at each call, so a test may still change
    // them.
    settings = {.public_key = key.public_key(),
                .endpoint = server.url(kManifestPath),
                .current_version = "0.1.0",
                .product_name = "Corvane",
                .trusted_ca = test::test_ca()};
  }
  void TearDown() override {
    if (old_tmpdir)
      setenv("TMPDIR", old_tmpdir->c_str(), 1);
    else
      unsetenv("TMPDIR");
    // TearDown also runs when an assertion in SetUp failed, and then either path may still be
    // empty.
    if (!temp.empty()) fs::remove_all(temp);
    if (!records.empty()) fs::remove_all(records);
  }

  // Publishes `installer` as version 1.2.0, signed with a trusted comment.
  void publish(const std::string& installer,
               const std::string& trusted_comment = "timestamp:1\tversion:1.2.0") {
    // The signature covers both the installer's bytes and the trusted comment. A test that needs
    // the two to disagree with the release makes its own signature and calls publish_signed.
    const std::string signature = key.sign(installer, trusted_comment);
    ASSERT_FALSE(signature.empty());
    publish_signed(installer, signature);
  }
  // The manifest says "v1.2.0" while the signed comment and the saved names say "1.2.0", so the
  // prefix is covered too. The signature goes into the JSON unescaped and must hold no quote or
  // backslash. Serving a path again replaces the earlier answer, which lets loops publish case
  // after case.
  void publish_signed(const std::string& installer, const std::string& signature) {
    server.serve(kManifestPath, 200,
                 R"({"version":"v1.2.0","pub_date":"2026-12-18T12:00:00Z","platforms":{)"
                 R"("windows-x86_64-nsis":{"url":")" +
                     server.url("/files/installer") + R"(","signature":")" + signature + "\"}}}");
    server.serve("/files/installer", 200, installer, "application/octet-stream");
  }
  // A small program that writes its arguments, one a line, where the test reads them.
  std::string script() const {
    // Writes to args.tmp and then renames it, so that a reader who sees "args" finds it complete.
    // The same file doubles as proof that the program ran at all.
    return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
           (records / "args.tmp").string() + "'\nmv '" + (records / "args.tmp").string() + "' '" +
           (records / "args").string() + "'\n";
  }
  // The installer is a process of its own and may still be running when run_update returns, hence
  // the wait of up to ten seconds. No value means that nothing was recorded in that time.
  std::optional<std::string> started_with() const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (fs::exists(records / "args")) return read_all(records / "args");
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
  // Counts the request whatever its answer was, so false means that the updater did not even ask
  // for the installer.
  bool downloaded() const {
    for (const auto& r : server.seen())
      if (r.path == "/files/installer") return true;
    return false;
  }
  // Asks for an exit that cannot reach the loop: the exit hooks then run at once,
  // unless the updater has let the shell go without them.
  void exit_now() {
    rt->loop_reachable = false;
    built->app().request_exit(0);
  }

  test::ReleaseServer server;
  test::ReleaseKey key;
  fs::path temp, records;
  std::optional<std::string> old_tmpdir;
  // Not owned: the runtime lives in `built`, and the pointer is valid only as long as that is.
  shell::mock::MockRuntime* rt = nullptr;
  std::optional<shell::Built> built;
  std::vector<std::string> exit_log;
  UpdaterSettings settings;
};

// Of the two .exe entries only the one in bin/ is a script that records its arguments. Had
// other.exe been chosen, no "args" file would appear and started_with() would return no value.
TEST_F(InstallTest, AZipInstallerStartsWithTheRelaunchLinkAndEndsTheClient) {
  publish(test::make_zip({{"readme.txt", "read me"},
                          {"bin/", "", 0755, test::ZipEntry::Type::directory},
                          {"bin/Corvane-setup.exe", script(), 0755},
                          {"other.exe", "not this one", 0755}}));
  auto result = run_update(built->app(), settings);
  ASSERT_TRUE(result) << result.error().message;
  // One argument a line. The last is the link that SetUp gave to the builder, so the installer can
  // hand it back to the client it starts again.
  EXPECT_EQ(started_with(), "/P\n/UPDATE\n/R\n/ARGS\ncorvane://inbox\n");
  EXPECT_EQ(rt->ended_status, 0);

  const auto folders = entries(temp);
  ASSERT_EQ(folders.size(), 1u);
  // Product, version and a fixed word, then six characters that differ from run to run. The dots
  // are escaped so that only "1.2.0" matches.
  EXPECT_TRUE(std::regex_match(folders[0].filename().string(),
                               std::regex("Corvane-1\\.2\\.0-updater-[A-Za-z0-9]{6}")))
      << folders[0];
  // The whole archive is unpacked, beyond the installer itself, and stays there after the start.
  EXPECT_EQ(read_all(folders[0] / "readme.txt"), "read me");

  exit_now();
  EXPECT_TRUE(exit_log.empty()) << "the exit notification was sent";
}

TEST_F(InstallTest, AWindowsInstallerIsSavedButCannotStartHere) {
  // The zeros are added as a counted string, because a literal would end at the first of them. The
  // file is 5003 bytes long and must be saved byte for byte.
  const std::string nsis = "MZ\x90" + std::string(5000, '\0');
  publish(nsis);
  EXPECT_FALSE(run_update(built->app(), settings));
  // ended_status is an optional, so this asks whether the client was ended at all. A status of 0
  // would count as true here.
  EXPECT_FALSE(rt->ended_status);
  const auto folders = entries(temp);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(read_all(folders[0] / "Corvane-1.2.0-installer.exe"), nsis);
  // Nothing was let go: the client exits as usual later.
  exit_now();
  EXPECT_EQ(exit_log, std::vector<std::string>{"exit hook"});
}

// Without SYSTEMROOT the package goes to a plain "msiexec.exe", found where the shell
// finds it: in the absolute folders of PATH.
TEST_F(InstallTest, WithoutSystemRootMsiexecIsFoundInPath) {
  // Kept under `records`, so that `temp` still holds the updater's folder alone and TearDown
  // removes both.
  const fs::path bin = records / "bin";
  fs::create_directory(bin);
  { std::ofstream(bin / "msiexec.exe") << script(); }
  // The execute bit is needed to start it. The braces above have closed the stream already, as
  // Linux refuses to run a file that is still open for writing.
  fs::permissions(bin / "msiexec.exe", fs::perms::owner_all);
  // With these first eight bytes the package is saved with the ending .msi and handed to msiexec
  // instead of being started itself.
  const std::string msi = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + std::string(100, '\0');
  publish(msi);
  const char* old_path = std::getenv("PATH");
  const std::string saved_path = old_path ? old_path : "";
  const char* old_root = std::getenv("SYSTEMROOT");
  const std::optional<std::string> saved_root =
      old_root ? std::optional<std::string>(old_root) : std::nullopt;
  // A relative folder and an empty entry come before the right one, so the search has to pass over
  // both to reach `bin`.
  setenv("PATH", ("relative/bin::" + bin.string() + ":/usr/bin").c_str(), 1);
  unsetenv("SYSTEMROOT");
  auto result = run_update(built->app(), settings);
  // Put back before the first assertion, since a failing ASSERT leaves the test at once and later
  // tests share this environment.
  setenv("PATH", saved_path.c_str(), 1);
  if (saved_root) setenv("SYSTEMROOT", saved_root->c_str(), 1);
  ASSERT_TRUE(result) << result.error().message;
  const auto folders = entries(temp);
  ASSERT_EQ(folders.size(), 1u);
  // The quotes around the link are part of the last argument and reach msiexec as they stand.
  EXPECT_EQ(started_with(), "/i\n" + (folders[0] / "Corvane-1.2.0-installer.msi").string() +
                                "\n/passive\n/promptrestart\nAUTOLAUNCHAPP=True\n"
                                "LAUNCHAPPARGS=\"corvane://inbox\"\n");
  EXPECT_EQ(rt->ended_status, 0);
}

TEST_F(InstallTest, NothingIsSavedOrStartedForABadDownload) {
  const std::string zip = test::make_zip({{"Corvane.exe", script(), 0755}});
  // One "#" more at the end of the script gives a valid archive with other bytes, so its signature
  // is well formed but does not fit `zip`.
  const std::string other_zip = test::make_zip({{"Corvane.exe", script() + "#", 0755}});
  struct Case {
    const char* what;
    std::string installer;
    std::string signature; // empty: a good one with version 1.2.0
  };
  const Case kCases[] = {
      {"an unknown format", "#!/bin/sh\necho no\n", ""},
      {"another file's signature", zip, key.sign(other_zip, "version:1.2.0")},
      {"another version in the trusted comment", zip, key.sign(zip, "version:1.1.0")},
      {"a signature by another key", zip, test::ReleaseKey().sign(zip, "version:1.2.0")},
      {"a signature that is not base64", zip, "%%%"},
  };
  for (const auto& c : kCases) {
    // An empty signature stands for a good one over this case's own bytes. The unknown format is
    // thus refused for its content and not for its signature.
    publish_signed(c.installer,
                   c.signature.empty() ? key.sign(c.installer, "version:1.2.0") : c.signature);
    EXPECT_FALSE(run_update(built->app(), settings)) << c.what;
    EXPECT_TRUE(downloaded()) << c.what;
    // Even the folder must be missing: format and signature are judged before anything is written.
    EXPECT_TRUE(entries(temp).empty()) << c.what << ": something was saved";
  }
  EXPECT_FALSE(fs::exists(records / "args")) << "something was started";
  EXPECT_FALSE(rt->ended_status);
}

// These archives are correctly signed, so it is the unpacking or the choice of an installer that
// must refuse them.
TEST_F(InstallTest, ArchivesWithEntriesLeavingTheFolderAreRefused) {
  const fs::path outside = records / "outside.exe";
  const std::vector<std::vector<test::ZipEntry>> kArchives = {
      {{"../escaped.exe", script(), 0755}},
      {{"bin/../../escaped.exe", script(), 0755}},
      {{outside.string(), script(), 0755}},
      {{"Corvane.exe", "/bin/sh", 0777, test::ZipEntry::Type::symlink}},
      {{"link", temp.string(), 0777, test::ZipEntry::Type::symlink},
       {"link/escaped.exe", script(), 0755}},
      {{"readme.txt", "no installer here"}},
  };
  for (std::size_t i = 0; i < kArchives.size(); ++i) {
    publish(test::make_zip(kArchives[i]));
    EXPECT_FALSE(run_update(built->app(), settings)) << "archive " << i;
    // A refused archive may leave its folder behind. What matters is that no Corvane.exe is in it,
    // and exists() follows links, so a link to /bin/sh would be found as well.
    for (const auto& folder : entries(temp)) {
      EXPECT_TRUE(fs::is_directory(folder)) << folder;
      EXPECT_FALSE(fs::exists(folder / "Corvane.exe")) << "archive " << i;
    }
  }
  // From a folder inside `temp`, "../escaped.exe" and "bin/../../escaped.exe" both lead here, and
  // so does the entry written through the link.
  EXPECT_FALSE(fs::exists(temp / "escaped.exe"));
  EXPECT_FALSE(fs::exists(temp.parent_path() / "escaped.exe"));
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_FALSE(fs::exists(records / "args")) << "something was started";
  EXPECT_FALSE(rt->ended_status);
}

TEST_F(InstallTest, AnArchiveUnpacksToNoMoreThanTheCap) {
  // Two blocks make 120,000 bytes, over the cap of 100,000, whether they come in one entry or in
  // two that would each fit. The last case has exactly 100,000 and passes, so the cap itself is
  // allowed.
  const std::string block(60'000, 'x');
  struct Case {
    std::vector<test::ZipEntry> entries;
    bool ok;
  };
  const Case kCases[] = {
      {{{"Corvane.exe", block + block}}, false},
      {{{"Corvane.exe", block}, {"data.bin", block}}, false},
      {{{"Corvane.exe", std::string(100'000, 'y')}}, true},
  };
  for (const auto& c : kCases) {
    const std::string zip = test::make_zip(c.entries);
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(zip.data()),
                                              zip.size());
    const fs::path folder = make_temp("unpack");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(unpack_zip(bytes, folder, 100'000).ok(), c.ok) << c.entries.size();
    std::uintmax_t written = 0;
    // Summed for refused archives too, as a failure may come after some files were written.
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file()) written += e.file_size();
    EXPECT_LE(written, 100'000u);
    fs::remove_all(folder);
  }
}

TEST_F(InstallTest, ChecksThatFindNothingEndSilentlyBeforeAnyDownload) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool error;
  };
  // A working address in the manifests, so that a wrong decision to go on would show up as a
  // request for the installer.
  const std::string url = server.url("/files/installer");
  const Case kCases[] = {
      {"204", 204, "", false},
      {"the same version", 200, R"({"version":"0.1.0","url":")" + url + R"(","signature":"s"})",
       false},
      {"an older version", 200, R"({"version":"v0.0.9","url":")" + url + R"(","signature":"s"})",
       false},
      {"404", 404, "{}", true},
      {"500", 500, "{}", true},
      {"a body that is not JSON", 200, "<html>", true},
      {"a bad pub_date", 200,
       R"({"version":"1.2.0","pub_date":"12/18/2026","url":")" + url + R"(","signature":"s"})",
       true},
      {"no entry for this platform", 200,
       R"({"version":"1.2.0","platforms":{"darwin-aarch64":{"url":")" + url +
           R"(","signature":"s"}},"url":")" + url + R"(","signature":"s"})",
       true},
  };
  for (const auto& c : kCases) {
    server.serve(kManifestPath, c.status, c.body);
    // Finding no newer version is a success, while a bad status or manifest is an error. With a
    // `platforms` object that lacks this platform, the address at the top level does not serve as
    // a substitute.
    EXPECT_EQ(run_update(built->app(), settings).ok(), !c.error) << c.what;
  }
  EXPECT_FALSE(downloaded());
  EXPECT_TRUE(entries(temp).empty());
  const auto seen = server.seen();
  ASSERT_FALSE(seen.empty());
  // The first request is the manifest's. The user agent ends in the current_version from SetUp.
  EXPECT_EQ(seen[0].accept, "application/json");
  EXPECT_EQ(seen[0].user_agent, "corvane-updater/0.1.0");
}

TEST_F(InstallTest, TheDownloadAsksForBytesAndReportsItsStatus) {
  publish("MZ");
  // Replaces the installer that publish() has just served, while the manifest stays good, so the
  // failure comes from the download.
  server.serve("/files/installer", 403, "no");
  auto r = run_update(built->app(), settings);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "Download request failed with status: 403");
  const auto seen = server.seen();
  // One request for the manifest and one for the installer: the 403 is not tried again.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].accept, "application/octet-stream");
}

TEST_F(InstallTest, OnlyAnHttpsEndpointIsChecked) {
  // The same port and path with only the scheme changed. The refusal must come before any request
  // is made.
  settings.endpoint = "http://localhost:" + std::to_string(server.port()) + kManifestPath;
  EXPECT_FALSE(run_update(built->app(), settings));
  EXPECT_TRUE(server.seen().empty());
}

} // namespace
} // namespace corvane::update
