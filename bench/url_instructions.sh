#!/bin/sh
# Instructions per parsed address for each URL address set, counted by callgrind: the
# program runs once with 0 rounds and once with ROUNDS rounds, and the difference (the
# parsing alone, without loading the set) is divided by the addresses parsed.
# Usage: bench/url_instructions.sh BUILD_DIR [ROUNDS]   (a Release build)
set -eu
build=$1
rounds=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
program=$build/bench/url_instructions
command -v valgrind >/dev/null || { echo "$0: needs valgrind (Debian package valgrind)" >&2; exit 2; }
[ -x "$program" ] || { echo "$0: build the url_instructions target in $build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

instructions() { # set rounds -> Ir of the whole run
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$program" "$1" "$2" \
    >"$work/count" 2>"$work/log"
  sed -n 's/^\(summary\|totals\): *\([0-9]*\).*/\2/p' "$work/out" | head -n 1
}

printf '%-12s %9s %14s\n' set addresses Ir/address
for set_file in "$here"/data/url-*.json; do
  name=$(basename "$set_file" .json)
  name=${name#url-}
  fixed=$(instructions "$set_file" 0)
  total=$(instructions "$set_file" "$rounds")
  count=$(cat "$work/count")
  awk -v name="$name" -v count="$count" -v fixed="$fixed" -v total="$total" -v rounds="$rounds" \
    'BEGIN { printf "%-12s %9s %14.1f\n", name, count, (total - fixed) / (count * rounds) }'
done
