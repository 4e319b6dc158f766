#!/bin/sh
# Runs a command that meets undefined behaviour, and passes only when the sanitizer
# reported it and the report failed the command.
#   expect_ub_report.sh <command> [<argument>...]
set -u
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
case $output in
*"runtime error:"*) ;;
*)
  echo "expect_ub_report: no undefined-behaviour report"
  exit 1
  ;;
esac
if [ "$status" -eq 0 ]; then
  echo "expect_ub_report: the report did not fail the run (status 0)"
  exit 1
fi
echo "expect_ub_report: the report failed the run (status $status)"
