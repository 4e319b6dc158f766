#!/usr/bin/env bash
# The self-update under Wine, end to end: the client (update_client.exe) asks a release
# server on loopback over HTTPS (https_peer.py, a Linux process; its authority in the
# prefix's Root store only), downloads the signed release, verifies it, starts it with
# the updater's command line and ends with 0; the installer replaces the installed
# client (record_args.exe, which writes down how it was started) and starts it with the
# old arguments; the window-state file stays as it was. A tampered release is refused
# and nothing runs. Run by scripts/wine-display-run inside with_https_peer --serve.
#
# Usage: update_e2e.sh KIND SERVE_DIR INSTALLERS_DIR RECORD_ARGS UPDATE_CLIENT TRUST_ROOT
#                      RELEASE_KEY APP_ID VERSION
#   KIND nsis, msi, zip (an NSIS installer in a ZIP) or tampered (NSIS, altered after
#   signing); INSTALLERS_DIR holds the test installers of VERSION, with RECORD_ARGS (as
#   they hold it: signed) as corvane.exe; RELEASE_KEY is the minisign key whose public half the client trusts.
set -euo pipefail
kind=$1 serve=$2 installers=$3 payload=$4 client=$5 trust_root=$6 key=$7 app_id=$8 version=$9
wine=/usr/lib/wine/wine64
user_dir=$WINEPREFIX/drive_c/users/$(id -un)
install_dir=$user_dir/AppData/Local/Programs/Corvane
settings=$user_dir/AppData/Roaming/$app_id
new_version=9.0.0
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
settle() { /usr/lib/wine/wineserver -w; }

port=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["main"])' \
  "$CORVANE_HTTPS_PEER/ports.json")

# 1. The release: the test installer as version 9.0.0, signed, and its manifest.
case $kind in
msi) artefact=Corvane-$new_version-installer.msi platform=windows-x86_64 ;;
zip) artefact=Corvane-$new_version.zip platform=windows-x86_64-nsis ;;
*) artefact=Corvane-$new_version-installer.exe platform=windows-x86_64-nsis ;;
esac
rm -rf "$serve"
mkdir -p "$serve/desktop/windows"
case $kind in
msi) cp "$installers/Corvane-$version-installer.msi" "$serve/$artefact" ;;
zip)
  python3 - "$installers/Corvane-$version-installer.exe" "$serve/$artefact" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[2], "w") as z:
    z.writestr("README.txt", "Corvane 9.0.0\n")
    z.write(sys.argv[1], "Corvane-9.0.0-installer.exe")
PY
  ;;
*) cp "$installers/Corvane-$version-installer.exe" "$serve/$artefact" ;;
esac
minisign -S -s "$key" -m "$serve/$artefact" -x "$serve/$artefact.minisig" \
  -t "version:$new_version" >/dev/null
# Altered after signing: one byte of the installer's data, its first bytes kept.
[[ $kind == tampered ]] &&
  printf '\xff' | dd of="$serve/$artefact" bs=1 seek=4096 conv=notrunc status=none
cat >"$serve/desktop/windows/latest.json" <<JSON
{"version": "v$new_version", "pub_date": "2026-12-01T10:00:00Z",
 "platforms": {"$platform": {"url": "https://localhost:$port/$artefact",
   "signature": "$(base64 -w0 "$serve/$artefact.minisig")"}}}
JSON

# 2. The prefix trusts the test authority; the old client is installed and was run
# before (its window state saved).
"$wine" "$trust_root" <"$CORVANE_HTTPS_PEER/ca.pem" || fail "the authority was not added"
if [[ $kind == msi ]]; then
  # Installed by the MSI for the first time: the old client runs from a folder of its own.
  old=$WINEPREFIX/drive_c/old-corvane/corvane.exe
  mkdir -p "$(dirname "$old")"
else
  "$wine" "$installers/Corvane-$version-installer.exe" /S || fail "the first install failed"
  settle
  old=$install_dir/corvane.exe
fi
cp "$client" "$old"
# Wine has no WebView2 runtime: beside the old client, the tests' stand-in engine, as in
# the build folder (the installers carry the real loader).
cp "$(dirname "$client")/WebView2Loader.dll" "$(dirname "$old")/WebView2Loader.dll"
mkdir -p "$settings"
state='{"main":{"x":40,"y":30,"width":900,"height":700,"maximized":false}}'
printf '%s' "$state" >"$settings/.window-state.json"

# 3. The old client starts with its arguments and updates itself. Wine's msiexec drops
# the doubled quotes inside a property's value that Windows keeps, so LAUNCHAPPARGS
# carries an argument with a space only on Windows.
relaunch=(corvane://inbox "two words" plain)
[[ $kind == msi ]] && relaunch=(corvane://inbox plain)
status=0
CORVANE_TEST_RELEASE_ENDPOINT="https://localhost:$port/desktop/windows/latest.json" \
  "$wine" "$old" "${relaunch[@]}" || status=$?
settle

# 4. What happened.
ended=$(dirname "$old")/update-ended.txt
updater_folders=$(find "$WINEPREFIX/drive_c" -maxdepth 6 -type d -name "Corvane-$new_version-updater-*")
if [[ $kind == tampered ]]; then
  [[ $status -eq 3 ]] || fail "the client ended with $status, not after a failed update"
  grep -qi signature "$ended" 2>/dev/null || fail "the update ended otherwise: $(cat "$ended" 2>/dev/null)"
  [[ -z $updater_folders ]] || fail "the tampered release was saved: $updater_folders"
  [[ ! -e $install_dir/started-with.txt ]] || fail "something was started"
  cmp -s "$client" "$old" || fail "the installed client was replaced"
  # The client then ends as a user would end it, saving its window's state.
else
  [[ $status -eq 0 ]] || fail "the client ended with $status ($(cat "$ended" 2>/dev/null))"
  [[ -n $updater_folders ]] || fail "no updater folder"
  expected=$(printf '%s\n' "${relaunch[@]}")
  if [[ ! -f $install_dir/started-with.txt ]]; then
    fail "the installer did not start the client again"
  elif [[ $(tr -d '\r' <"$install_dir/started-with.txt") != "$expected" ]]; then
    fail "the client was started again with: $(cat "$install_dir/started-with.txt")"
  fi
  cmp -s "$payload" "$install_dir/corvane.exe" || fail "the installed client was not replaced"
  [[ $(cat "$settings/.window-state.json") == "$state" ]] || fail "the update wrote the window state"
fi
grep -q '"path": "/desktop/windows/latest.json", "accept": "application/json", "user_agent": "corvane-updater/0.1.0"' \
  "$CORVANE_HTTPS_PEER/seen.jsonl" || fail "the manifest was not asked for as expected"
grep -q "\"path\": \"/$artefact\", \"accept\": \"application/octet-stream\"" \
  "$CORVANE_HTTPS_PEER/seen.jsonl" || fail "the release was not downloaded as expected"

if ((failures > 0)); then
  echo "update ($kind): $failures failures" >&2
  exit 1
fi
echo "update ($kind): as expected"
