#!/usr/bin/env bash
# `cpack -G DEB` builds a package that holds exactly the installed files,
# owned by root with Debian's modes, with computed Depends, the Recommends
# the hand-overs need, a stripped binary, and no lintian errors.
#   deb.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
. "$(dirname "$0")/common.sh"
build=$1 src=$2 version=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The build tree's own CPack configuration, with two differences: CPack
# stages and writes into a temporary directory, not the build tree; and it
# skips its "preinstall" build. The tree is built before ctest runs, and a
# make in it now could re-run cmake or relink test programs that other tests
# are running. CPack only runs preinstall for Makefile generators, so naming
# Ninja here skips it without needing ninja.
cat >"$tmp/CPackConfig.cmake" <<CFG
include("$build/CPackConfig.cmake")
set(CPACK_CMAKE_GENERATOR Ninja)
CFG
cpack -G DEB --config "$tmp/CPackConfig.cmake" -B "$tmp/out" >"$tmp/log" 2>&1 ||
  { cat "$tmp/log"; fail "cpack failed"; }
deb=$tmp/out/glyphora_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { cat "$tmp/log"; ls "$tmp/out"; fail "no $(basename "$deb")"; }

dpkg-deb --contents "$deb" >"$tmp/contents"
cat "$tmp/contents"
expected_files "$src" >"$tmp/expected"
awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' "$tmp/contents" | LC_ALL=C sort >"$tmp/actual"
diff -u "$tmp/expected" "$tmp/actual" || fail "package files differ from the expected list"
awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' "$tmp/contents" || fail "entries not owned by root"
# Programs (the binary and its face-checking helper) 0755, the rest 0644.
awk '$6 ~ /^\.\/usr\/(bin|libexec\/glyphora)\/[^\/]+$/ { want = "-rwxr-xr-x" }
     $6 !~ /^\.\/usr\/(bin|libexec\/glyphora)\/[^\/]+$/ { want = "-rw-r--r--" }
     $1 ~ /^d/ { want = "drwxr-xr-x" } $1 != want { print; bad = 1 } END { exit bad }' "$tmp/contents" ||
  fail "entries with modes other than 0755/0644"

field() { dpkg-deb --field "$deb" "$1"; }
dpkg-deb --field "$deb"
[ "$(field Package)" = glyphora ] || fail "Package: $(field Package)"
# The About box shows project(VERSION); the package must carry the same.
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), expected $version"
case "$(field Section)" in graphics|utils) ;; *) fail "Section: $(field Section)" ;; esac
for lib in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libcups2 libfontconfig1 libfreetype6 qt6-translations-l10n fonts-liberation2; do
  field Depends | grep -qE "(^|, )$lib( |,|$)" || fail "Depends lacks $lib: $(field Depends)"
done
[ "$(field Recommends)" = "gucharmap, xdg-utils, qt6-wayland" ] || fail "Recommends: $(field Recommends)"
field Maintainer | grep -qE '<[^@>]+@example\.org>$' || fail "Maintainer: $(field Maintainer)"

dpkg-deb --extract "$deb" "$tmp/x"
check_tree "$tmp/x/usr" "$src"
file -b "$tmp/x/usr/bin/glyphora" | grep -q ', stripped' || fail "binary not stripped: $(file -b "$tmp/x/usr/bin/glyphora")"
file -b "$tmp/x/usr/libexec/glyphora/glyphora-facevet" | grep -q ', stripped' ||
  fail "helper not stripped: $(file -b "$tmp/x/usr/libexec/glyphora/glyphora-facevet")"

rc=0
lintian --fail-on error --display-info "$deb" >"$tmp/lintian" 2>&1 || rc=$?
cat "$tmp/lintian"
! grep -q '^E: ' "$tmp/lintian" || fail "lintian errors"
[ "$rc" = 0 ] || fail "lintian exited with $rc"
echo "deb ok: $(basename "$deb"), lintian: $(grep -c '^W: ' "$tmp/lintian" || true) warnings, $(grep -c '^I: ' "$tmp/lintian" || true) infos"
