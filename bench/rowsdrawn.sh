#!/usr/bin/env bash
# Two builds of Glyphora side by side: how long after its window is mapped
# the screen settles (every row in view drawn in its own face, see
# xsettle.cpp) and the peak resident memory of the window's process, with the
# machine's fonts and with 10,000 generated families (bench/fontset.py).
# Runs alternate between the builds, each under a fresh Xvfb; medians.
#
#   bench/rowsdrawn.sh OLD_GLYPHORA NEW_GLYPHORA [RUNS]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${GLYPHORA_BUILD_DIR:-$here/build}
old=$1 new=$2 runs=${3:-5}
xsettle=$build/bench/xsettle
conf=$(/usr/bin/python3 "$here/bench/fontset.py" "$build/bench-fonts" 10000)
median() { sort -n | awk '{v[NR]=$1} END {print (NR ? v[int((NR+1)/2)] : "-")}'; }
once() { # FONTCONF PROGRAM -> mapped settled rss
  local fd tmp; tmp=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$tmp/d" 2>/dev/null & local xpid=$!
  while [ ! -s "$tmp/d" ]; do sleep 0.05; done
  env ${1:+FONTCONFIG_FILE=$1} DISPLAY=":$(head -n1 "$tmp/d")" DBUS_SESSION_BUS_ADDRESS= \
    HOME="$tmp" XDG_CONFIG_HOME="$tmp/c" "$xsettle" -q 1000 -t 60000 -- "$2" 2>/dev/null | tail -n1
  kill "$xpid"; wait "$xpid" 2>/dev/null || true; rm -rf "$tmp"
}
printf '%-10s %-4s %10s %10s %10s\n' set build mapped_ms settled_ms rss_kb
for set in machine 10000; do
  fc=; [ "$set" = machine ] || fc=$conf
  once "$fc" "$old" >/dev/null; once "$fc" "$new" >/dev/null # caches warm
  for b in old new; do : >"/tmp/rowsdrawn.$b"; done
  for ((i = 0; i < runs; i++)); do
    once "$fc" "$old" >>/tmp/rowsdrawn.old
    once "$fc" "$new" >>/tmp/rowsdrawn.new
  done
  for b in old new; do
    f=/tmp/rowsdrawn.$b
    printf '%-10s %-4s %10s %10s %10s\n' "$set" "$b" "$(cut -d' ' -f1 "$f" | median)" \
      "$(awk '{print $2 - $1}' "$f" | median)" "$(cut -d' ' -f3 "$f" | median)"
  done
done
