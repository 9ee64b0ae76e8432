#!/usr/bin/env bash
# Runs one test under its own X server: a fresh Xvfb on a free display, with
# openbox as window manager unless GLYPHORA_TEST_WM=none, and the XEmbed tray
# host trayer when GLYPHORA_TEST_TRAY=1. Everything started is stopped after.
#   run-x11.sh COMMAND [ARGS...]
set -u
tmp=$(mktemp -d)
cleanup() {
  for p in ${pids:-}; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
exec 3>"$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth /dev/null >"$tmp/xvfb.log" 2>&1 &
pids="$!"
for _ in $(seq 100); do [ -s "$tmp/displayfd" ] && break; sleep 0.05; done
num=$(head -n1 "$tmp/displayfd")
if [ -z "$num" ]; then echo "Xvfb did not start:"; cat "$tmp/xvfb.log"; exit 1; fi
export DISPLAY=":$num"
export XDG_RUNTIME_DIR="$tmp/runtime"; mkdir -m 700 -p "$XDG_RUNTIME_DIR"
if [ "${GLYPHORA_TEST_WM:-openbox}" != none ]; then
  openbox --sm-disable >"$tmp/wm.log" 2>&1 &
  pids="$pids $!"
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.05; done
  # openbox names its check window before it has finished starting; a window
  # mapped in between is focused and then has the focus taken away again.
  for _ in $(seq 100); do xprop -root _NET_CURRENT_DESKTOP 2>/dev/null | grep -q = && break; sleep 0.05; done
fi
if [ "${GLYPHORA_TEST_TRAY:-0}" = 1 ]; then
  trayer --edge top --align right --widthtype pixel --width 200 --height 24 >"$tmp/tray.log" 2>&1 &
  pids="$pids $!"
  # trayer owns the selection _NET_SYSTEM_TRAY_S0 once it is ready to dock.
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  for _ in $(seq 100); do "$here/tray-owned.py" && break; sleep 0.05; done
fi
"$@"
rc=$?
exit $rc
