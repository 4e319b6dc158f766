/*
 * Carries one update from the release endpoint to a running installer. run_update passes the
 * endpoint to check, the release found there to download, and the downloaded bytes through
 * verify_installer to install. Each step hands back a Result, and the first error ends the run.
 * The installer stays in memory until its signature has passed; only install writes to disk. The
 * settings go to each of the four steps, so both requests send the same user agent and extra CA
 * certificate.
 */
#include "update/updater.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sodium.h>

#include "shell/process/start_program.hpp"
#include "update/http.hpp"
#include "update/minisign.hpp"
#include "update/program_path.hpp"
#include "update/unpack.hpp"

namespace corvane::update {

namespace {

namespace fs = std::filesystem;

// "<product>-<version>-updater-" and six random letters or digits, in the user's
// temporary-files folder; a name already taken is drawn again.
Result<fs::path> make_updater_folder(const UpdaterSettings& settings, const Update& update) {
  // 62 characters, so six draws give 62^6, about 57 billion, possible names.
  static constexpr std::string_view kChars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Must come before randombytes_uniform below. It returns 1 when the library is already
  // initialised, so only a negative result is a failure.
  if (sodium_init() < 0) return fail("libsodium cannot start");
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) return fail("no temporary folder: " + ec.message());
  // libarchive refuses to write through links, so the path it gets has none.
  temp = fs::canonical(temp, ec);
  if (ec) return fail("no temporary folder: " + ec.message());
  const std::string prefix = updater_folder_prefix(settings.product_name, update.version);
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = prefix;
    for (int i = 0; i < 6; ++i)
      name += kChars[randombytes_uniform(static_cast<std::uint32_t>(kChars.size()))];
    const fs::path folder = temp / name;
    // True only when this call made the folder, so an existing one is never reused. False without
    // an error means the name is taken, and the loop draws again.
    if (fs::create_directory(folder, ec)) return folder;
    if (ec) return fail("cannot create the updater's folder: " + ec.message());
  }
  return fail("cannot find a free name for the updater's folder");
}

Result<void> write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close(), which flushes the last buffered bytes. The stream keeps its failure
  // state, so this one test covers a failed open, write or flush.
  if (!out) return fail("cannot write the installer");
  return success();
}

std::optional<std::string> system_root() {
  const char* root = std::getenv("SYSTEMROOT");
  if (!root) return std::nullopt;
  return std::string(root);
}

} // namespace

std::string user_agent(const UpdaterSettings& settings) {
  return "corvane-updater/" + settings.current_version;
}

// Three outcomes: an error, an empty optional for no update, or the release to install.
Result<std::optional<Update>> check(const url::Url& endpoint, const UpdaterSettings& settings) {
  auto response = http_get({.url = endpoint.href(),
                            .accept = "application/json",
                            .user_agent = user_agent(settings),
                            .extra_ca_certificate = settings.trusted_ca,
                            .max_body = kMaxManifestBytes});
  if (!response) return response.error();
  // Tested before the range below, which includes 204 and would pass its empty body on as a
  // manifest.
  if (response->status == 204) return std::optional<Update>();
  if (response->status < 200 || response->status > 299)
    return fail("Release check failed with status: " + std::to_string(response->status));
  return evaluate_manifest(response->body, settings.current_version);
}

Result<std::string> download(const Update& update, const UpdaterSettings& settings) {
  auto response = http_get({.url = update.url,
                            .accept = "application/octet-stream",
                            .user_agent = user_agent(settings),
                            .extra_ca_certificate = settings.trusted_ca,
                            .max_body = kMaxInstallerBytes});
  if (!response) return response.error();
  if (response->status < 200 || response->status > 299)
    return fail("Download request failed with status: " + std::to_string(response->status));
  // Moved because the body can be as large as kMaxInstallerBytes, 1 GiB.
  return std::move(response->body);
}

// The signature and version come from the release, the key from the client's own settings, so a
// server cannot supply its own key.
Result<void> verify_installer(std::span<const std::uint8_t> bytes, const Update& update,
                              const UpdaterSettings& settings) {
  return verify(bytes, update.signature, settings.public_key, update.version);
}

Result<void> install(shell::Application& app, const Update& update,
                     std::span<const std::uint8_t> bytes, const UpdaterSettings& settings,
                     const std::vector<std::string>& relaunch_args) {
  // 1. The kind, by the first bytes.
  const auto kind = installer_kind(bytes);
  if (!kind) return fail("the download is not an installer");
  // 2. A folder of its own, kept afterwards.
  auto folder = make_updater_folder(settings, update);
  if (!folder) return folder.error();
  fs::path installer;
  // Differs from kind only for a ZIP: an archive holding "setup.msi" has kind zip but is started
  // as msi.
  InstallerKind started_kind = *kind;
  if (*kind == InstallerKind::zip) {
    // The limit applies to the unpacked total, separately from the same limit on the download.
    auto unpacked = unpack_zip(bytes, *folder, kMaxInstallerBytes);
    if (!unpacked) return unpacked.error();
    installer = std::move(*unpacked);
    // The name as text: the native form is UTF-16 on Windows.
    started_kind =
        installer.u8string().ends_with(u8"msi") ? InstallerKind::msi : InstallerKind::nsis;
  } else {
    installer = *folder / installer_file_name(settings.product_name, update.version, *kind);
    if (auto written = write_file(installer, bytes); !written) return written;
  }
  // 3. The command line.
  std::string program = installer.string();
  std::string parameters;
  if (started_kind == InstallerKind::msi) {
    // Built while program still names the installer; below, program becomes msiexec, which gets
    // the installer through these parameters.
    parameters = msi_parameters(program, settings.mode, relaunch_args);
    auto msiexec = locate_program(msiexec_path(system_root()));
    if (!msiexec) return msiexec.error();
    program = std::move(*msiexec);
  } else {
    parameters = nsis_parameters(settings.mode, relaunch_args);
  }
  // 4-6. The shell lets go without telling the facilities, the installer starts, and
  // the client ends. A program that cannot start is found out first, so that a failed
  // install leaves the client as it was, exit hooks included.
  if (auto startable = shell::check_program(program); !startable) return startable;
  // Nothing here undoes the release, so steps that can fail belong above this line where possible.
  app.release_without_exit_notification();
  if (auto started = shell::start_program(program, parameters); !started) return started;
  app.end_process(0);
  return success();
}

Result<void> run_update(shell::Application& app, const UpdaterSettings& settings) {
  // 1. Preparation: only an https endpoint is accepted.
  auto endpoint = url::Url::parse(settings.endpoint);
  if (!endpoint || endpoint->scheme() != "https") return fail("the endpoint is not https");
  // 2. Check.
  auto found = check(*endpoint, settings);
  if (!found) return found.error();
  // Having nothing to install is a normal end, not an error.
  if (!*found) return success();
  const Update& update = **found;
  // 3. Download, verify, install.
  auto body = download(update, settings);
  if (!body) return body.error();
  // A view into body, not a copy: body must stay alive and unchanged until install returns, so
  // that the bytes verified are the bytes installed.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(body->data()),
                                            body->size());
  if (auto verified = verify_installer(bytes, update, settings); !verified) return verified;
  const auto& args = app.args();
  // Drops the first argument, so three arguments relaunch with the last two. An empty list is
  // handled apart, since begin() + 1 would then be past the end.
  const std::vector<std::string> relaunch(args.empty() ? args.end() : args.begin() + 1, args.end());
  return install(app, update, bytes, settings, relaunch);
}

} // namespace corvane::update
