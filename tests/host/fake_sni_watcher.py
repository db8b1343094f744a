#!/usr/bin/python3
"""Owns org.kde.StatusNotifierWatcher on the session bus given by
DBUS_SESSION_BUS_ADDRESS and reports a registered host, as the watcher of a
desktop with a StatusNotifierItem tray does. Prints "ready" once it owns the
name."""

import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
    sys.exit("fake_sni_watcher: DBUS_SESSION_BUS_ADDRESS is not set")
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
WATCHER = "org.kde.StatusNotifierWatcher"


class Watcher(dbus.service.Object):
    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if interface == WATCHER and prop == "IsStatusNotifierHostRegistered":
            return dbus.Boolean(True)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierItem(self, service):
        pass


bus = dbus.SessionBus()
name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
watcher = Watcher(bus, "/StatusNotifierWatcher")
print("ready", flush=True)
GLib.MainLoop().run()
