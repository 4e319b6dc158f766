#!/bin/sh
# A first-instance fixture whose substitute service cannot start must end without
# signalling anything: a leftover pid of -1 passed to kill(2) reaches every process
# the test may signal. The fixture runs in a private PID namespace, where that is a
# bystander process of ours, and a private network namespace, whose loopback is down,
# so that the service cannot bind its port.
#   failed_fixture.sh <instance_e2e_tests>
set -eu
exec unshare --pid --net --fork --kill-child sh -c '
  sleep 600 &
  bystander=$!
  if out=$("$1" --gtest_filter=FirstInstance.ASecondLaunchHandsItsLinkOverAndEnds 2>&1); then
    echo "the fixture did not fail:"; echo "$out"; exit 1
  fi
  case "$out" in
    *service.ready*) ;;
    *) echo "the fixture failed elsewhere than at the service:"; echo "$out"; exit 1 ;;
  esac
  if ! kill -0 "$bystander" 2>/dev/null; then
    echo "the failed fixture signalled a process it had not started"; exit 1
  fi
  kill "$bystander"
' sh "$1"
