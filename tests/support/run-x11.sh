#!/usr/bin/env bash
# Runs one test under its own X server: a fresh Xvfb on a free display, with
# openbox as window manager unless GLYPHORA_TEST_WM=none, and the XEmbed tray
# host trayer when GLYPHORA_TEST_TRAY=1. Everything started is stopped after.
#   run-x11.sh COMMAND [ARGS...]
set -u
tmp=$(mktemp -d)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
pids=""
# A process started here that has ended is reaped at once, and its number may
# by now belong to another test's process (under ctest every test shares one
# process group, and the numbers wrap within minutes): only our own children
# are signalled.
ours() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  set -- $stat
  [ "$2" = "$$" ]
}
stop_all() {
  for p in $pids; do ours "$p" && kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  pids=""
}
trap 'stop_all; rm -rf "$tmp"' EXIT
export XDG_RUNTIME_DIR="$tmp/runtime"; mkdir -m 700 -p "$XDG_RUNTIME_DIR"

# Starts Xvfb and the window manager; fails when either is not up and settled.
start_x() {
  rm -f "$tmp/displayfd"
  exec 3>"$tmp/displayfd"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth /dev/null >"$tmp/xvfb.log" 2>&1 &
  pids="$!"
  exec 3>&-
  for _ in $(seq 100); do [ -s "$tmp/displayfd" ] && break; sleep 0.05; done
  num=$(head -n1 "$tmp/displayfd")
  [ -n "$num" ] || return 1
  export DISPLAY=":$num"
  for _ in $(seq 100); do xprop -root >/dev/null 2>&1 && break; sleep 0.05; done
  [ "${GLYPHORA_TEST_WM:-openbox}" = none ] && return 0
  openbox --sm-disable >"$tmp/wm.log" 2>&1 &
  local wm=$!
  pids="$pids $wm"
  # openbox names its check window before it has finished starting; a window
  # mapped in between is focused and then has the focus taken away again. So
  # wait for the current desktop too, which it sets later.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window \
      && xprop -root _NET_CURRENT_DESKTOP 2>/dev/null | grep -q = && return 0
    kill -0 "$wm" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# With many servers starting side by side, a server or its window manager now
# and then fails to come up: start both afresh.
for attempt in 1 2 3; do
  start_x && break
  echo "X server or window manager did not start (attempt $attempt):"
  cat "$tmp/xvfb.log" "$tmp/wm.log" 2>/dev/null | tail -5
  stop_all
  [ "$attempt" = 3 ] && exit 1
done

# The first key sent through XTEST to a new server has every client told that
# the keyboard map changed; openbox then drops and takes back all its key
# bindings, and a binding pressed meanwhile (the test's Alt+F4) goes to the
# focused window instead. Pressed here, that key is behind openbox before it
# manages any window of the test.
if [ "${GLYPHORA_TEST_WM:-openbox}" != none ] && command -v xdotool >/dev/null; then
  xdotool key shift
fi

if [ "${GLYPHORA_TEST_TRAY:-0}" = 1 ]; then
  trayer --edge top --align right --widthtype pixel --width 200 --height 24 >"$tmp/tray.log" 2>&1 &
  pids="$pids $!"
  # trayer owns the selection _NET_SYSTEM_TRAY_S0 once it is ready to dock.
  for _ in $(seq 100); do "$here/tray-owned.py" && break; sleep 0.05; done
fi
"$@"
rc=$?
exit $rc
