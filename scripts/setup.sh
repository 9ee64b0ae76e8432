#!/usr/bin/env bash
# Glyphora's one set-up script: installs what a Debian 12 machine lacks,
# builds, then either starts the program (run) or runs every test (test).
#   scripts/setup.sh run | test | sanitize | build | bench
# run builds only the program and its face checker; test builds everything and
# runs the suite twice: the normal build, then (as sanitize does alone) a
# build with AddressSanitizer and UBSan in build-asan/. A test that was
# skipped fails test and sanitize, as one that failed does.
# GLYPHORA_BUILD_DIR and GLYPHORA_ASAN_BUILD_DIR move the builds;
# GLYPHORA_CMAKE_ARGS adds options to every cmake configure, separated by
# blanks (e.g. "-DGLYPHORA_BUILD_BENCH=OFF -G Ninja").
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${GLYPHORA_BUILD_DIR:-$here/build}
asan_build=${GLYPHORA_ASAN_BUILD_DIR:-$here/build-asan}
mode=${1:-run}
read -r -a cmake_args <<<"${GLYPHORA_CMAKE_ARGS:-}"

# To build, and to start the program.
pkgs_build=(cmake g++ make qt6-base-dev libcups2-dev libgl-dev libxcb1-dev libxcb-xfixes0-dev libfontconfig-dev libfreetype-dev qt6-base-private-dev)
pkgs_run=(gucharmap xdg-utils fonts-dejavu-core fonts-liberation2 qt6-translations-l10n)
# For the tests and benchmarks.
pkgs_test=(xvfb xauth xdotool x11-utils openbox trayer cups cups-client cups-daemon
           printer-driver-cups-pdf python3 python3-fonttools imagemagick strace
           desktop-file-utils appstream lintian dpkg-dev file fakeroot valgrind
           fonts-noto-core fonts-noto-color-emoji libbenchmark-dev fontconfig coreutils
           dbus-daemon python3-dbus python3-gi weston qt6-wayland at-spi2-core
           python3-pyatspi libpango1.0-dev fonts-cantarell fonts-urw-base35
           orca xfce4-panel lxqt-panel sway waybar libsm-dev libice-dev)

# For the benchmarks only: the screen watcher of bench/sidebyside.sh, and a large font set.
pkgs_bench=(fonts-noto-extra libxdamage-dev libxtst-dev gnome-font-viewer font-manager)

case "$mode" in
  run|build) wanted=("${pkgs_build[@]}" "${pkgs_run[@]}") ;;
  test|sanitize) wanted=("${pkgs_build[@]}" "${pkgs_run[@]}" "${pkgs_test[@]}") ;;
  bench) wanted=("${pkgs_build[@]}" "${pkgs_run[@]}" "${pkgs_test[@]}" "${pkgs_bench[@]}") ;;
  *) echo "usage: $0 run|test|sanitize|build|bench" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  if ! command -v apt-get >/dev/null; then
    echo "No apt-get here: this script installs Debian 12 packages." >&2
    echo "Install these (or your system's equivalents), then run again: ${missing[*]}" >&2
    exit 1
  fi
  if [ "$(id -u)" = 0 ]; then as_root=()
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then as_root=(sudo)
  elif command -v sudo >/dev/null && [ -t 0 ]; then as_root=(sudo)
  else
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ${missing[*]}) or give this user sudo, then run again." >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
configure() { # DIR [CMAKE ARGS...]
  local dir=$1
  shift
  cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" "${cmake_args[@]}"
}
build_in() { # DIR [CMAKE ARGS...]
  configure "$@" || return
  cmake --build "$1" -j "$jobs" || return
}
# Runs the suite in DIR. ctest counts a skipped test as no failure; here it is
# one: every tool a test needs is installed above.
suite() { # DIR [CTEST ARGS...]
  local dir=$1 log rc=0
  shift
  log=$(mktemp)
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") | tee "$log" || rc=$?
  if grep -q ' (Skipped)$' "$log"; then
    echo "Skipped tests fail this run (README.md, \"Skipped tests\"):" >&2
    grep ' (Skipped)$' "$log" >&2
    ((rc)) || rc=1
  fi
  rm -f "$log"
  return "$rc"
}
# Tests labelled nosanitize (valgrind's) cannot run in a sanitizer build.
sanitize() {
  build_in "$asan_build" -DGLYPHORA_SANITIZE=ON -DGLYPHORA_BUILD_BENCH=OFF || return
  suite "$asan_build" -LE nosanitize
}

case "$mode" in
  run)
    configure "$build"
    cmake --build "$build" -j "$jobs" --target glyphora glyphora-facevet glyphora-render
    exec "$build/glyphora"
    ;;
  build) build_in "$build" ;;
  test)
    build_in "$build"
    rc=0
    suite "$build" || rc=$?
    sanitize || rc=$?
    exit "$rc"
    ;;
  sanitize) sanitize ;;
  bench) build_in "$build"; exec "$here/bench/run.sh" "$build" ;;
esac
