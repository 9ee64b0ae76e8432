#!/usr/bin/env bash
# Runs a test on a private session bus of its own, on which the accessibility
# bus (at-spi-bus-launcher) starts when first asked for. Run under
# run-x11.sh. Fails, naming the Debian package, when a part is missing:
# scripts/setup.sh installs every one.
#   run-session.sh [--orca | --bus-only] COMMAND [ARGS...]
set -u
missing() { echo "FAIL: $1 is missing (Debian package $2)"; exit 1; }
need_orca=0 need_atspi=1
[ "${1:-}" = --orca ] && { need_orca=1; shift; }
[ "${1:-}" = --bus-only ] && { need_atspi=0; shift; }
command -v dbus-run-session >/dev/null || missing dbus-run-session dbus-daemon
if [ "$need_atspi" = 1 ]; then
  [ -x /usr/libexec/at-spi-bus-launcher ] || missing at-spi-bus-launcher at-spi2-core
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing pyatspi python3-pyatspi
fi
if [ "$need_orca" = 1 ]; then
  command -v orca >/dev/null || missing orca orca
fi
# Qt talks to the accessibility bus even though no desktop setting asks for it.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_QPA_PLATFORM=xcb
export NO_AT_BRIDGE=0
exec dbus-run-session -- "$@"
