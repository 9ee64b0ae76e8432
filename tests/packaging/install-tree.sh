#!/usr/bin/env bash
# An install into a staging DESTDIR holds exactly the expected files, and
# they fit together the way a desktop's menu and software centre read them.
#   install-tree.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/common.sh"
build=$1 src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

DESTDIR=$tmp/root cmake --install "$build" --prefix /usr >"$tmp/log" 2>&1 ||
  { cat "$tmp/log"; fail "cmake --install failed"; }
[ -z "$(find "$tmp/root" -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "files outside the prefix"

expected_files "$src" >"$tmp/expected"
(cd "$tmp/root/usr" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$tmp/actual"
diff -u "$tmp/expected" "$tmp/actual" || fail "installed files differ from the expected list"
cat "$tmp/actual"

check_tree "$tmp/root/usr" "$src"
for f in "$tmp"/root/usr/share/man/man1/glyphora.1.gz "$tmp"/root/usr/share/doc/glyphora/changelog.gz; do
  gzip -t "$f" || fail "$f is no valid gzip file"
done
# Finds the desktop entry the metainfo launches and checks both together.
appstreamcli validate-tree --no-net "$tmp/root" || fail "appstreamcli validate-tree"
# The installed program finds its helpers by the install layout; a copy taken
# away from them says so once, naming where it looked.
run_briefly() { # PROGRAM: its standard error over three seconds
  DBUS_SESSION_BUS_ADDRESS= QT_QPA_PLATFORM=offscreen HOME=$tmp XDG_RUNTIME_DIR=$tmp \
    timeout 3 "$1" 2>&1 >/dev/null | grep -v XDG_RUNTIME_DIR || true
}
installed=$(run_briefly "$tmp/root/usr/bin/glyphora")
! grep -q 'not found' <<<"$installed" || fail "installed program misses a helper: $installed"
mkdir "$tmp/away" && cp "$tmp/root/usr/bin/glyphora" "$tmp/away/"
away=$(run_briefly "$tmp/away/glyphora")
for helper in glyphora-render glyphora-facevet; do
  [ "$(grep -c "$helper not found" <<<"$away")" = 1 ] || fail "copied away, $helper: $away"
  grep -q "looked for $tmp/away/[^ ]*/libexec/glyphora/$helper" <<<"$away" ||
    fail "copied away, where $helper was looked for: $away"
done
echo "install tree ok"
