#!/usr/bin/python3
# A StatusNotifierWatcher with its host in one process, as panels such as
# waybar run them, on the session bus of DBUS_SESSION_BUS_ADDRESS. It keeps
# the list of registered items and drops an item whose owner leaves the bus.
# Prints "ready" once it owns the watcher's name. Exit status 77 when
# python3-dbus or python3-gi is missing.
#   --queue             waits in line for the name when another watcher has it,
#                       as a second panel does; prints "queued", then "ready"
#   --no-host-property  its introspection data lacks IsStatusNotifierHostRegistered
# SIGUSR1 has the host leave (StatusNotifierHostUnregistered) while the
# watcher stays, as where they are two processes (KDE), and come back.
import os
import signal
import sys

try:
    import dbus
    import dbus.service
    import dbus.mainloop.glib
    from gi.repository import GLib
except ImportError:
    sys.exit(77)

IFACE = "org.kde.StatusNotifierWatcher"
# Qt reads the watcher's properties through its introspection data.
INTROSPECTION = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
</node>
"""

QUEUE = "--queue" in sys.argv
if "--no-host-property" in sys.argv:
    INTROSPECTION = "\n".join(l for l in INTROSPECTION.split("\n") if "IsStatusNotifierHostRegistered" not in l)

dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()


class Watcher(dbus.service.Object):
    def __init__(self):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []
        self.host = True
        bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged",
                                "org.freedesktop.DBus")

    def toggle_host(self):
        self.host = not self.host
        if self.host:
            self.StatusNotifierHostRegistered()
        else:
            self.StatusNotifierHostUnregistered()
        return GLib.SOURCE_CONTINUE

    @dbus.service.method(IFACE, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        item = sender + service if service.startswith("/") else service
        if item not in self.items:
            self.items.append(item)
            self.StatusNotifierItemRegistered(item)

    @dbus.service.method(IFACE, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(IFACE, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(IFACE, signature="s")
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(IFACE)
    def StatusNotifierHostRegistered(self):
        pass

    @dbus.service.signal(IFACE)
    def StatusNotifierHostUnregistered(self):
        pass

    def owner_changed(self, name, old, new):
        if new:
            return
        for item in [i for i in self.items if i == name or i.startswith(name + "/")]:
            self.items.remove(item)
            self.StatusNotifierItemUnregistered(item)

    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, iface, prop):
        return self.GetAll(iface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(self.host),
            "ProtocolVersion": dbus.Int32(0),
        }


watcher = Watcher()
host = dbus.service.BusName("org.kde.StatusNotifierHost-%d" % os.getpid(), bus)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, watcher.toggle_host)


def acquired(name):
    if name == IFACE:
        print("ready", flush=True)


if QUEUE:
    bus.add_signal_receiver(acquired, "NameAcquired", "org.freedesktop.DBus")
    name = dbus.service.BusName(IFACE, bus)
    if bus.get_name_owner(IFACE) != bus.get_unique_name():
        print("queued", flush=True)
else:
    name = dbus.service.BusName(IFACE, bus, do_not_queue=True)
    print("ready", flush=True)
GLib.MainLoop().run()
