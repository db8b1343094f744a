#!/usr/bin/python3
"""A stand-in for systemd-logind on a private bus, for tests of power actions.

Owns org.freedesktop.login1 on the bus given by DBUS_SYSTEM_BUS_ADDRESS,
answers PowerOff, Reboot, Suspend and Hibernate on
/org/freedesktop/login1 and appends one line per call to the record file:
"PowerOff false". With --delay SECONDS the reply comes that much later, as
from a logind busy with another request. Prints "ready" on stdout once it
owns its name.
"""

import argparse
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

MANAGER = "org.freedesktop.login1.Manager"


class Manager(dbus.service.Object):
    def __init__(self, bus, record, delay):
        super().__init__(bus, "/org/freedesktop/login1")
        self.record = record
        self.delay = delay

    def _take(self, method, interactive, reply):
        with open(self.record, "a") as f:
            f.write("%s %s\n" % (method, "true" if interactive else "false"))
        if self.delay > 0:
            GLib.timeout_add(int(self.delay * 1000), lambda: reply() and False)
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
    args = parser.parse_args()

    # Never the machine's own bus: only a test's private bus may have this name.
    if not os.environ.get("DBUS_SYSTEM_BUS_ADDRESS"):
        sys.exit("fake_logind: DBUS_SYSTEM_BUS_ADDRESS is not set")
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    # The system bus as libdbus finds it: DBUS_SYSTEM_BUS_ADDRESS, which the
    # test points at its private bus.
    bus = dbus.SystemBus()
    name = dbus.service.BusName("org.freedesktop.login1", bus, do_not_queue=True)
    manager = Manager(bus, args.record, args.delay)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del name, manager


if __name__ == "__main__":
    sys.exit(main())
