/*
 * Recognises a downloaded installer by its first bytes and builds the names and command-line text
 * used to start it. Everything here works from its arguments alone, with no shared state and no
 * required order of calls. Both parameter builders pass each relaunch argument through
 * quote_argument and assemble the parts with join; the MSI one then escapes the quoted result a
 * second time for msiexec.
 */
#include "update/installer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace corvane::update {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> magic) {
  // The size check must come first: std::equal walks the whole magic and would read past the end
  // of a shorter input.
  return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += ' ';
    out += part;
  }
  return out;
}

std::string_view nsis_switch(InstallMode mode) {
  switch (mode) {
  case InstallMode::basic:
    return "";
  case InstallMode::quiet:
    return "/S";
  case InstallMode::passive:
    return "/P";
  }
  return "";
}

std::string_view msi_switch(InstallMode mode) {
  switch (mode) {
  case InstallMode::basic:
    return "/qb+";
  case InstallMode::quiet:
    return "/quiet";
  case InstallMode::passive:
    return "/passive";
  }
  return "";
}

} // namespace

std::optional<InstallerKind> installer_kind(std::span<const std::uint8_t> b) {
  if (starts_with(b, {0x4D, 0x5A})) return InstallerKind::nsis;
  if (starts_with(b, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) return InstallerKind::msi;
  // The last pattern needs all eight bytes, so 50 4B 30 30 alone is not taken for a ZIP archive.
  if (starts_with(b, {0x50, 0x4B, 0x03, 0x04}) || starts_with(b, {0x50, 0x4B, 0x05, 0x06}) ||
      starts_with(b, {0x50, 0x4B, 0x07, 0x08}) ||
      starts_with(b, {0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}))
    return InstallerKind::zip;
  return std::nullopt;
}

std::string installer_file_name(std::string_view product, std::string_view version,
                                InstallerKind kind) {
  std::string name = std::string(product) + "-" + std::string(version) + "-installer";
  return name + (kind == InstallerKind::msi ? ".msi" : ".exe");
}

std::string updater_folder_prefix(std::string_view product, std::string_view version) {
  return std::string(product) + "-" + std::string(version) + "-updater-";
}

// The inverse of the rules by which CommandLineToArgvW splits a command line:
// backslashes are literal unless they precede a quote; 2n backslashes and a quote give
// n backslashes and end or begin quoting, 2n+1 give n and a literal quote.
std::string quote_argument(std::string_view arg) {
  // Backslashes alone do not force quoting, since they are literal without a quote after them:
  // C:\a comes back as it is.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"/") == std::string_view::npos)
    return std::string(arg);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // One backslash before a quote in the input becomes 2 * 1 + 1 = 3, then the quote; two
    // backslashes before a letter stay two.
    if (c == '"')
      out.append(2 * backslashes + 1, '\\');
    else
      out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  // Backslashes before the closing quote are doubled so that it stays a delimiter.
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}

std::string nsis_parameters(InstallMode mode, const std::vector<std::string>& relaunch_args) {
  std::vector<std::string> parts;
  if (mode != InstallMode::basic) parts.emplace_back(nsis_switch(mode));
  parts.emplace_back("/UPDATE");
  if (mode != InstallMode::basic) parts.emplace_back("/R");
  parts.emplace_back("/ARGS");
  for (const auto& arg : relaunch_args)
    parts.push_back(quote_argument(arg));
  return join(parts);
}

std::string msi_parameters(std::string_view package, InstallMode mode,
                           const std::vector<std::string>& relaunch_args) {
  // msiexec reads a property value in quotes, with a quote inside written twice.
  std::string launch_args;
  for (const auto& arg : relaunch_args) {
    // quote_argument never returns an empty string, so launch_args is empty only before the first
    // argument.
    if (!launch_args.empty()) launch_args += ' ';
    // The quotes that quote_argument adds are doubled too: the argument a b becomes "a b" and then
    // ""a b"" inside the property value.
    for (char c : quote_argument(arg)) {
      launch_args += c;
      if (c == '"') launch_args += '"';
    }
  }
  return join({"/i", quote_argument(package), std::string(msi_switch(mode)), "/promptrestart",
               "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"" + launch_args + "\""});
}

std::string msiexec_path(const std::optional<std::string>& system_root) {
  if (!system_root) return "msiexec.exe";
  return *system_root + "\\System32\\msiexec.exe";
}

} // namespace corvane::update
