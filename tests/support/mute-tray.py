#!/usr/bin/python3
# An XEmbed tray that takes the tray selection of screen 0 on $DISPLAY,
# announces itself as trays do (MANAGER on the root window) and then never
# docks an icon: a panel that hangs. Prints "ready" once it owns the
# selection; runs until killed. Exit status 2 without libX11.
import ctypes
import sys
import time

try:
    x = ctypes.CDLL("libX11.so.6")
except OSError:
    sys.exit(2)


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]

d = x.XOpenDisplay(None)
if not d:
    sys.exit(2)
root = x.XDefaultRootWindow(d)
selection = x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0)
win = x.XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0)
x.XSetSelectionOwner(d, selection, win, 0)
if x.XGetSelectionOwner(d, selection) != win:
    sys.exit(1)
ev = Event()
ev.client.type = 33  # ClientMessage
ev.client.window = root
ev.client.message_type = x.XInternAtom(d, b"MANAGER", 0)
ev.client.format = 32
ev.client.data[0] = 0
ev.client.data[1] = selection
ev.client.data[2] = win
x.XSendEvent(d, root, 0, 1 << 17, ctypes.byref(ev))  # StructureNotifyMask
x.XFlush(d)
print("ready", flush=True)
while True:
    x.XNextEvent(d, ctypes.byref(ev))  # dock requests come and are left unanswered
