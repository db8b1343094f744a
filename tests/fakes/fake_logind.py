#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A stand-in for systemd-logind on a private bus, for tests of power actions.

Owns org.freedesktop.login1 on the bus given by DBUS_SYSTEM_BUS_ADDRESS,
answers PowerOff, Reboot, Suspend and Hibernate on /org/freedesktop/login1 and
appends one line per call to the record file:

- plain (the default): "PowerOff false";
- --json: a JSON object with the method, its argument, the time it arrived
  and, with --hive FILE, that file's content and modification time at that
  moment, which tells a test whether the settings were saved before the
  request was made.

With --delay SECONDS the reply comes that much later, as from a logind busy
with another request. Prints "ready" on stdout once it owns its name.
"""

import argparse
import json
import os
import sys
import time

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.freedesktop.login1.Manager"


class Manager(dbus.service.Object):
    def __init__(self, bus, args):
        super().__init__(bus, "/org/freedesktop/login1")
        self.args = args

    def _entry(self, method, interactive):
        if not self.args.json:
            return "%s %s" % (method, "true" if interactive else "false")
        entry = {"method": method, "interactive": bool(interactive), "time": time.time()}
        if self.args.hive:
            # Content and time of one file: the program replaces the hive by
            # renaming a new one over it, which may happen between two looks.
            try:
                with open(self.args.hive, "rb") as f:
                    entry["hive_mtime"] = os.fstat(f.fileno()).st_mtime
                    entry["hive"] = f.read().decode("latin-1")
            except OSError:
                entry["hive"] = None
        return json.dumps(entry)

    def _take(self, method, interactive, reply):
        with open(self.args.record, "a") as f:
            f.write(self._entry(method, interactive) + "\n")
        if self.args.delay > 0:
            GLib.timeout_add(int(self.args.delay * 1000), lambda: reply() and False)
        else:
            reply()

    @dbus.service.method(MANAGER, in_signature="b", out_signature="", async_callbacks=("reply", "error"))
    def PowerOff(self, interactive, reply, error):
        self._take("PowerOff", interactive, reply)

    @dbus.service.method(MANAGER, in_signature="b", out_signature="", async_callbacks=("reply", "error"))
    def Reboot(self, interactive, reply, error):
        self._take("Reboot", interactive, reply)

    @dbus.service.method(MANAGER, in_signature="b", out_signature="", async_callbacks=("reply", "error"))
    def Suspend(self, interactive, reply, error):
        self._take("Suspend", interactive, reply)

    @dbus.service.method(MANAGER, in_signature="b", out_signature="", async_callbacks=("reply", "error"))
    def Hibernate(self, interactive, reply, error):
        self._take("Hibernate", interactive, reply)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("record")
    parser.add_argument("--delay", type=float, default=0.0)
    parser.add_argument("--json", action="store_true")
    parser.add_argument("--hive", default="")
    args = parser.parse_args()

    # Never the machine's own bus: only a test's private bus may have this name.
    if not os.environ.get("DBUS_SYSTEM_BUS_ADDRESS"):
        sys.exit("fake_logind: DBUS_SYSTEM_BUS_ADDRESS is not set")
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    # The system bus as libdbus finds it: DBUS_SYSTEM_BUS_ADDRESS, which the
    # test points at its private bus.
    bus = dbus.SystemBus()
    name = dbus.service.BusName("org.freedesktop.login1", bus, do_not_queue=True)
    manager = Manager(bus, args)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, manager


if __name__ == "__main__":
    sys.exit(main())
