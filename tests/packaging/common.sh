# Shared by the packaging tests (sourced, not run).

fail() { echo "FAIL: $*" >&2; exit 1; }
# A command that stops a test under set -e says which one it was.
trap 'echo "FAIL: ${BASH_SOURCE[0]}:$LINENO: $BASH_COMMAND" >&2' ERR

# The files an install holds, relative to the prefix, sorted: the fixed
# ones below plus the icons that have been drawn so far.
expected_files() {
  local src=$1 app=org.glyphora.Glyphora d
  {
    cat <<LIST
bin/glyphora
libexec/glyphora/glyphora-facevet
libexec/glyphora/glyphora-render
share/applications/$app.desktop
share/doc/glyphora/changelog.gz
share/doc/glyphora/copyright
share/man/man1/glyphora.1.gz
share/metainfo/$app.metainfo.xml
LIST
    for d in "$src"/resources/icons/*x*/; do
      if [ -f "$d/glyphora.png" ]; then
        echo "share/icons/hicolor/$(basename "$d")/apps/$app.png"
      fi
    done
    if [ -f "$src/resources/icons/scalable/glyphora.svg" ]; then
      echo "share/icons/hicolor/scalable/apps/$app.svg"
    fi
  } | LC_ALL=C sort
}

# Checks an installed tree rooted at $1 (the /usr prefix) against the
# sources in $2: the icons are the drawn ones, at the size their directory
# names, and the desktop entry's icon and command are in the tree.
check_tree() {
  local usr=$1 src=$2 app=org.glyphora.Glyphora f size got icon exe
  for f in "$usr"/share/icons/hicolor/*x*/apps/$app.png; do
    [ -e "$f" ] || continue
    size=$(basename "$(dirname "$(dirname "$f")")")
    cmp -s "$f" "$src/resources/icons/$size/glyphora.png" || fail "$f is not the drawn $size icon"
    got=$(file -b "$f" | sed -n 's/^PNG image data, \([0-9]*\) x \([0-9]*\),.*/\1x\2/p')
    [ "$got" = "$size" ] || fail "$f is ${got:-no PNG}, not $size"
  done
  f=$usr/share/icons/hicolor/scalable/apps/$app.svg
  if [ -e "$f" ]; then
    cmp -s "$f" "$src/resources/icons/scalable/glyphora.svg" || fail "$f is not the drawn icon"
    file -b "$f" | grep -q SVG || fail "$f is not SVG: $(file -b "$f")"
  fi
  icon=$(sed -n 's/^Icon=//p' "$usr/share/applications/$app.desktop")
  ls "$usr"/share/icons/hicolor/*/apps/"$icon".{png,svg} >/dev/null 2>&1 ||
    fail "the desktop entry's Icon=$icon has no hicolor icon"
  # The entry's own Exec and those of its actions.
  local execs
  execs=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$usr/share/applications/$app.desktop")
  [ -n "$execs" ] || fail "the desktop entry has no Exec"
  for exe in $execs; do
    [ -x "$usr/bin/$exe" ] || fail "the desktop entry's Exec=$exe is not in bin/"
  done
}
