# Sourced by bench/sidebyside.sh and bench/ownfaces.sh: a private home for the
# programs they watch, and one run watched by xsettle under a fresh X server.
#   xwatch_home DIR      HOME and the XDG folders in DIR, no desktop session
#   xwatch_run XSETTLE FRAMES_DIR|"" XSETTLE_OPTIONS... -- PROGRAM [ARGS...]
#                        prints xsettle's line; with FRAMES_DIR the frames
#                        behind its figures stay there as PNG
# Under dbus-run-session where there is one, so that a program has a session
# bus of its own, and what the bus starts for it counts as its work (-s).

xwatch_dir= xwatch_xpid=

xwatch_home() {
  xwatch_dir=$1
  mkdir -p "$xwatch_dir/home"
  export HOME=$xwatch_dir/home XDG_CONFIG_HOME=$xwatch_dir/home/.config
  export XDG_CACHE_HOME=$xwatch_dir/home/.cache XDG_DATA_HOME=$xwatch_dir/home/.local/share
  export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 LC_ALL=C.UTF-8
  unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
  # No blinking caret anywhere: it would keep the screen changing.
  mkdir -p "$XDG_CONFIG_HOME/gtk-3.0" "$XDG_CONFIG_HOME/gtk-4.0"
  printf '[Settings]\ngtk-cursor-blink = false\n' | tee "$XDG_CONFIG_HOME/gtk-3.0/settings.ini" \
    >"$XDG_CONFIG_HOME/gtk-4.0/settings.ini"
}

xwatch_stop() {
  [ -n "$xwatch_xpid" ] && kill "$xwatch_xpid" 2>/dev/null && wait "$xwatch_xpid" 2>/dev/null
  xwatch_xpid=
  return 0
}

xwatch_run() {
  local xsettle=$1 frames=$2 fd=$xwatch_dir/displayfd keep=() runner=()
  shift 2
  command -v dbus-run-session >/dev/null && runner=(dbus-run-session --)
  rm -f "$fd"
  exec 3>"$fd"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -auth /dev/null >/dev/null 2>&1 &
  xwatch_xpid=$!
  exec 3>&-
  for _ in $(seq 200); do [ -s "$fd" ] && break; sleep 0.02; done
  export XDG_RUNTIME_DIR=$xwatch_dir/runtime
  rm -rf "$XDG_RUNTIME_DIR"; mkdir -m 700 "$XDG_RUNTIME_DIR"
  [ -n "$frames" ] && rm -rf "$frames" && mkdir -p "$frames" && keep=(-o "$frames")
  DISPLAY=":$(head -n1 "$fd")" "${runner[@]}" "$xsettle" ${runner:+-s} "${keep[@]}" "$@" 2>/dev/null | tail -n1
  xwatch_stop
  if [ -n "$frames" ] && command -v convert >/dev/null; then
    for f in "$frames"/*.ppm; do [ -f "$f" ] && convert "$f" "${f%.ppm}.png" 2>/dev/null && rm -f "$f"; done
  fi
  return 0
}
