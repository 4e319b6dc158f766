#!/usr/bin/env bash
# The Authenticode signatures of a build's Windows files: each verifies against the
# build's signing authority, and a copy with one byte changed does not.
# Usage: signatures_test.sh CA.pem FILE...
set -euo pipefail
ca=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
for file in "$@"; do
  if ! osslsigncode verify -CAfile "$ca" -in "$file" >"$work/log" 2>&1; then
    echo "FAIL: $file does not verify:" >&2
    cat "$work/log" >&2
    failures=$((failures + 1))
  fi
  tampered=$work/$(basename "$file")
  cp "$file" "$tampered"
  # One byte in the middle of the signed content.
  offset=$(($(stat -c %s "$tampered") / 3))
  printf '\x5a' | dd of="$tampered" bs=1 seek="$offset" conv=notrunc status=none
  cmp -s "$file" "$tampered" && printf '\x4b' | dd of="$tampered" bs=1 seek="$offset" conv=notrunc status=none
  if osslsigncode verify -CAfile "$ca" -in "$tampered" >/dev/null 2>&1; then
    echo "FAIL: a changed copy of $file still verifies" >&2
    failures=$((failures + 1))
  fi
done
((failures == 0)) || exit 1
echo "$# signed files verify, and none once changed"
