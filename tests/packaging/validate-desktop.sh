#!/usr/bin/env bash
# The desktop entry passes desktop-file-validate without errors or warnings
# (hints are shown but allowed).
#   validate-desktop.sh DESKTOP_FILE
set -euo pipefail
. "$(dirname "$0")/common.sh"
rc=0
out=$(desktop-file-validate "$1" 2>&1) || rc=$?
[ -z "$out" ] || echo "$out"
[ "$rc" = 0 ] || fail "desktop-file-validate exited with $rc"
! grep -qE ': (error|warning): ' <<<"$out" || fail "desktop-file-validate reported problems"
echo "desktop entry ok"
