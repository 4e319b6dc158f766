#!/bin/sh
# Fuzzes one target for a bounded time: $FUZZ_SECONDS seconds (60 unless set), with
# its dictionary when it has one. It starts from the project's seeds, which the seed
# command (the target's corpus test) writes afresh into a folder beside the corpus,
# and from what earlier runs found, which the corpus folder keeps. A crash, a leak, a
# timeout or any sanitizer report fails the run.
#   smoke.sh <target> <corpus folder> <dictionary or ""> [<seed command>...]
set -eu
target=$1 corpus=$2 dict=$3
shift 3
seeds=$corpus.seeds
rm -rf "$seeds"
mkdir -p "$corpus" "$seeds" "$corpus.crashes"
if [ $# -gt 0 ]; then
  "$@" --write-seeds "$seeds"
fi
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
exec "$target" -max_total_time="${FUZZ_SECONDS:-60}" -print_final_stats=1 \
  -artifact_prefix="$corpus.crashes/" ${dict:+-dict="$dict"} "$corpus" "$seeds"
