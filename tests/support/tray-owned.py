#!/usr/bin/python3
# Exit status 0 when some client owns the XEmbed tray selection of screen 0
# (_NET_SYSTEM_TRAY_S0) on $DISPLAY, 1 otherwise. A selection owner is not a
# property of the root window, so xprop cannot show it.
import ctypes
import sys

try:
    x = ctypes.CDLL("libX11.so.6")
except OSError:
    sys.exit(2)
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x.XOpenDisplay(None)
if not d:
    sys.exit(2)
owner = x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0))
x.XCloseDisplay(d)
sys.exit(0 if owner else 1)
