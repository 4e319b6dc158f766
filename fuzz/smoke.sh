#!/bin/sh
# Fuzzes one target for a bounded time: $FUZZ_SECONDS seconds (60 unless set), with
# its dictionary when it has one. The corpus folder keeps what it finds for the next
# run. A crash, a leak or a sanitizer report fails the run.
#   smoke.sh <target> <corpus folder> [<dictionary>]
set -eu
target=$1 corpus=$2
mkdir -p "$corpus" "$corpus.crashes"
set -- -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 \
  -artifact_prefix="$corpus.crashes/" ${3:+-dict="$3"}
exec "$target" "$@" "$corpus"
