#!/usr/bin/env bash
# Runs a QtTest program, or the functions and rows named on its command line,
# and tells CTest whether it ran: QtTest ends with 0 when everything asked for
# skipped, so a passing run that reported a skip ends with 77 instead, the
# code the tests register as "skipped". A failure stays a failure.
#   run-qtest.sh PROGRAM [ARGS...]
set -u
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$@" | tee "$out"
rc=${PIPESTATUS[0]}
if [ "$rc" = 0 ] && grep -q '^SKIP   : ' "$out"; then
  exit 77
fi
exit "$rc"
