#!/usr/bin/python3
"""A stand-in for systemd-logind on a private bus: it records power requests.

Usage: fake_logind.py RECORD_FILE [HIVE_FILE]

Every PowerOff, Reboot, Suspend or Hibernate call appends one JSON line to
RECORD_FILE: the method, its argument, the time it arrived, and the hive file's
content and modification time at that moment. The content is what tells a test
whether the settings were saved before the request was made.
"""
import json
import os
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

BUS_NAME = "org.freedesktop.login1"
OBJECT_PATH = "/org/freedesktop/login1"
MANAGER = "org.freedesktop.login1.Manager"


class Manager(dbus.service.Object):
    def __init__(self, bus, record_file, hive_file):
        super().__init__(bus, OBJECT_PATH)
        self.record_file = record_file
        self.hive_file = hive_file

    def record(self, method, interactive):
        entry = {"method": method, "interactive": bool(interactive), "time": time.time()}
        if self.hive_file:
            try:
                entry["hive_mtime"] = os.stat(self.hive_file).st_mtime
                with open(self.hive_file, "rb") as f:
                    entry["hive"] = f.read().decode("latin-1")
            except OSError:
                entry["hive"] = None
        with open(self.record_file, "a") as f:
            f.write(json.dumps(entry) + "\n")

    @dbus.service.method(MANAGER, in_signature="b", out_signature="")
    def PowerOff(self, interactive):
        self.record("PowerOff", interactive)

    @dbus.service.method(MANAGER, in_signature="b", out_signature="")
    def Reboot(self, interactive):
        self.record("Reboot", interactive)

    @dbus.service.method(MANAGER, in_signature="b", out_signature="")
    def Suspend(self, interactive):
        self.record("Suspend", interactive)

    @dbus.service.method(MANAGER, in_signature="b", out_signature="")
    def Hibernate(self, interactive):
        self.record("Hibernate", interactive)


def main():
    record_file = sys.argv[1]
    hive_file = sys.argv[2] if len(sys.argv) > 2 else ""
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()  # DBUS_SYSTEM_BUS_ADDRESS: the private bus
    name = dbus.service.BusName(BUS_NAME, bus)
    manager = Manager(bus, record_file, hive_file)
    # Tells the harness the name is owned: requests from now on reach us.
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, manager


if __name__ == "__main__":
    main()
