#!/usr/bin/env bash
# The compressed man page renders without groff or man warnings and carries
# this build's version.
#   validate-manpage.sh MANPAGE_GZ VERSION
set -euo pipefail
. "$(dirname "$0")/common.sh"
page=$1 version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The way lintian checks man pages: every warning reaches stderr.
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >"$tmp/out" 2>"$tmp/err" || fail "man failed: $(cat "$tmp/err")"
[ ! -s "$tmp/err" ] || { cat "$tmp/err"; fail "man/groff warnings"; }
zcat "$page" | grep -q "^\.TH GLYPHORA 1 .*\"Glyphora $version\"" || fail "the .TH line does not carry version $version"
# Nothing left unconfigured.
! zgrep -q '@[A-Z_]*@' "$page" || fail "unreplaced @VARIABLE@ in the man page"
MANWIDTH=80 man -l "$page" 2>/dev/null | sed -n '/^OPTIONS/,/^$/p'
echo "man page ok"
