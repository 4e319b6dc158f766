#!/usr/bin/env bash
# The Windows installers under Wine, as a user and the updater run them: install, the
# update's command line (the client started again with its arguments), uninstall. Run by
# scripts/wine-display-run, which gives it a display and a Wine prefix of its own.
#
# Usage: installers_e2e.sh KIND INSTALLER APP_ID START_INSTALLER
#   KIND nsis or msi; INSTALLER holds tests/e2e/windows/record_args.cpp as corvane.exe;
#   START_INSTALLER is tests/e2e/windows/start_installer.cpp, the updater's way to start it.
set -euo pipefail
kind=$1 installer=$(realpath "$2") app_id=$3 start_installer=$4
wine=/usr/lib/wine/wine64
user_dir=$WINEPREFIX/drive_c/users/$(id -un)
install_dir=$user_dir/AppData/Local/Programs/Corvane
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Corvane.lnk"
settings=$user_dir/AppData/Roaming/$app_id
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The value of a registry key's value, "" when there is none.
reg_value() {
  local which=(/ve)
  [[ -n ${2:-} ]] && which=(/v "$2")
  "$wine" reg query "$1" "${which[@]}" 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *[^ ].*REG_[A-Z_]* *//p' | head -n1
}

# Waits until every program of the prefix has ended (an NSIS uninstaller runs on from a
# copy of itself; msiexec hands over to its service).
settle() {
  /usr/lib/wine/wineserver -w
}

run_installer() { # args...
  case $kind in
  nsis) "$wine" "$installer" "$@" ;;
  msi) "$wine" msiexec /i "$("$wine" winepath -w "$installer")" "$@" ;;
  esac
}

install_quietly() {
  case $kind in
  nsis) run_installer /S ;;
  msi) run_installer /quiet ;;
  esac
  settle
}

# 1. A quiet install: the program, the shortcut, the scheme.
install_quietly || fail "the quiet install ended with status $?"
[[ -f $install_dir/corvane.exe ]] || fail "no corvane.exe in $install_dir"
[[ -f $shortcut ]] || fail "no Start-menu shortcut"
command=$(reg_value 'HKCU\Software\Classes\corvane\shell\open\command')
expected_command="\"C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Corvane\\corvane.exe\" \"%1\""
[[ $command == "$expected_command" ]] || fail "scheme command: '$command'"
"$wine" reg query 'HKCU\Software\Classes\corvane' /v 'URL Protocol' >/dev/null 2>&1 ||
  fail "no URL Protocol value"
if [[ $kind == nsis ]]; then
  uninstall_key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$app_id"
  [[ $(reg_value "$uninstall_key" DisplayName) == Corvane ]] || fail "no installed-programs entry"
fi

# 2. The update's command line, as the client's updater gives it: the new files, then
# the client again with its arguments, each as it was.
rm -f "$install_dir/started-with.txt"
mkdir -p "$settings"
echo '{"main":{}}' >"$settings/.window-state.json"
# Wine's msiexec drops the doubled quotes inside a property's value that Windows keeps,
# so LAUNCHAPPARGS carries an argument with a space only on Windows.
relaunch=(corvane://inbox "two words" plain)
[[ $kind == msi ]] && relaunch=(corvane://inbox plain)
"$wine" "$start_installer" "$kind" "$("$wine" winepath -w "$installer")" "${relaunch[@]}" ||
  fail "the update did not start: status $?"
settle
expected=$(printf '%s\n' "${relaunch[@]}")
if [[ ! -f $install_dir/started-with.txt ]]; then
  fail "the update did not start the client again"
elif [[ $(tr -d '\r' <"$install_dir/started-with.txt") != "$expected" ]]; then
  fail "the client was started with: $(cat "$install_dir/started-with.txt")"
fi
[[ $(cat "$settings/.window-state.json") == '{"main":{}}' ]] || fail "the update touched the state"

# 3. Uninstall: everything the install added goes, the user's settings stay.
rm -f "$install_dir/started-with.txt"
case $kind in
nsis) "$wine" "$install_dir/uninstall.exe" /S ;;
msi) "$wine" msiexec /x "$("$wine" winepath -w "$installer")" /quiet ;;
esac || fail "the uninstall ended with status $?"
settle
[[ ! -e $install_dir ]] || fail "left behind: $(ls -A "$install_dir" | tr '\n' ' ')"
[[ ! -e $shortcut ]] || fail "the shortcut is still there"
"$wine" reg query 'HKCU\Software\Classes\corvane' >/dev/null 2>&1 && fail "the scheme is still registered"
if [[ $kind == nsis ]]; then
  "$wine" reg query "$uninstall_key" >/dev/null 2>&1 && fail "the installed-programs entry is still there"
fi
[[ -f $settings/.window-state.json ]] || fail "the uninstall removed the user's settings"

if ((failures > 0)); then
  echo "$kind installer: $failures failures" >&2
  exit 1
fi
echo "$kind installer: install, update and uninstall as expected"
