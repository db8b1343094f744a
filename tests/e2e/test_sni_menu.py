#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The tray menu where the tray is a StatusNotifier host: a watcher with a
host on a private session bus (tests/host/fake_sni_watcher.py) and this script
in the host's place, reaching the item and its menu over D-Bus as a panel
does. The item's Menu is a real menu object; its layout holds the five items
with their captions, separators and enabled states; a "clicked" event runs the
item's handler and the states follow the window and the dialogs; the host's
Activate toggles the window. A layout asked for a menu id that does not exist
gets an empty answer and the program goes on; a watcher that is restarted
(a panel restart) gets the item again. Exit ends the program with 0 and
saves."""

import os
import subprocess
import time

import dbus

from harness import HERE, Session, check, poll, read_line, run

FAKE_WATCHER = os.path.join(HERE, "..", "host", "fake_sni_watcher.py")
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
OPEN_LAYOUT = [("Open", False), ("Close", True), "-", ("Setting", True), ("About", True), "-", ("Exit", True)]
CLOSED_LAYOUT = [("Open", True), ("Close", False), "-", ("Setting", True), ("About", True), "-", ("Exit", True)]


def start_watcher(s, address):
    watcher = s._spawn("watcher", ["/usr/bin/python3", "-B", FAKE_WATCHER], stdout=subprocess.PIPE,
                       env=dict(s.env, DBUS_SESSION_BUS_ADDRESS=address))
    check(read_line(watcher, 10) == "ready", "the fake watcher did not start")
    return watcher


def registered_item(watcher):
    line = read_line(watcher, 15)
    check(line.startswith("item "), f"the program's item never registered with the watcher (got {line!r})")
    _, name, path = line.split()
    return name, path


class Menu:
    """The item's menu as the host reads it."""

    def __init__(self, bus, name, path):
        self.menu = dbus.Interface(bus.get_object(name, path, introspect=False), MENU)

    def items(self):
        """[(caption, enabled) or "-" for a separator, ...] with their ids."""
        _, (_, _, children) = self.menu.GetLayout(0, -1, dbus.Array([], signature="s"))
        entries = []
        for child in children:
            item_id, props = int(child[0]), child[1]
            if props.get("type") == "separator":
                entries.append((item_id, "-"))
            else:
                entries.append((item_id, (str(props["label"]), bool(props.get("enabled", True)))))
        return entries

    def layout(self):
        return [entry for _, entry in self.items()]

    def click(self, caption):
        ids = [item_id for item_id, entry in self.items() if entry != "-" and entry[0] == caption]
        check(len(ids) == 1, f"no single item {caption!r} in {self.layout()}")
        self.menu.Event(ids[0], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(int(time.time())))


def wait_layout(menu, wanted, what):
    return poll(lambda: menu.layout() == wanted, 5, f"{what} (layout now {menu.layout()})")


def main(binary, artifacts_dir):
    with Session("sni-menu", binary, artifacts_dir, tray=False) as s:
        s.write_hive()
        address = s.start_private_bus("session")
        watcher = start_watcher(s, address)
        s.start_app(env={"DBUS_SESSION_BUS_ADDRESS": address}, wait_for_tray=False)
        name, path = registered_item(watcher)
        bus = dbus.bus.BusConnection(address)
        item = dbus.Interface(bus.get_object(name, path, introspect=False), ITEM)
        props = dbus.Interface(bus.get_object(name, path, introspect=False), dbus.PROPERTIES_IFACE)
        menu_path = str(props.Get(ITEM, "Menu"))
        check(menu_path.startswith("/") and menu_path != "/NO_DBUSMENU", f"the item publishes no menu: {menu_path}")
        menu = Menu(bus, name, menu_path)
        check(menu.layout() == CLOSED_LAYOUT, f"the layout at start is {menu.layout()}")

        menu.click("Open")
        poll(s.monitor_window, 5, "Open to show the window")
        wait_layout(menu, OPEN_LAYOUT, "Open disabled and Close enabled while the window is open")

        # The host's one activation does what the double-click does.
        item.Activate(0, 0)
        poll(lambda: s.monitor_window() is None, 5, "Activate to hide the window")
        wait_layout(menu, CLOSED_LAYOUT, "the states to follow the hidden window")
        item.Activate(0, 0)
        poll(s.monitor_window, 5, "Activate to show the window again")
        menu.click("Close")
        poll(lambda: s.monitor_window() is None, 5, "Close to hide the window")

        # A dialog's item stays disabled while it is up, and the menu answers meanwhile.
        menu.click("About")
        about = poll(lambda: s.named_window("About"), 5, "the About box")
        wait_layout(menu, [("Open", True), ("Close", False), "-", ("Setting", True), ("About", False), "-",
                           ("Exit", True)], "About disabled while its box is up")
        s.x("xdotool", "windowfocus", "--sync", about.id)
        s.key("Escape")
        poll(lambda: s.named_window("About") is None, 5, "Esc to close the About box")
        wait_layout(menu, CLOSED_LAYOUT, "About enabled again")

        # A host holding an id of a menu that is not there.
        _, (stale_id, stale_props, stale_children) = menu.menu.GetLayout(987654, -1, dbus.Array([], signature="s"))
        check((int(stale_id), len(stale_props), len(stale_children)) == (987654, 0, 0),
              f"a layout for an unknown id: {stale_id} {stale_props} {stale_children}")
        menu.menu.Event(987654, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
        menu.menu.AboutToShow(987654)
        check(menu.layout() == CLOSED_LAYOUT and s.app.poll() is None, "an unknown id disturbed the program")

        # The panel restarts: a new watcher learns of the item again.
        s._stop_process(watcher)
        watcher = start_watcher(s, address)
        again = registered_item(watcher)
        check(again == (name, path), f"the item registered again as {again}, not {(name, path)}")
        check(menu.layout() == CLOSED_LAYOUT, f"the layout after the restart is {menu.layout()}")

        # Exit with the window open: the save keeps it open for the next start.
        menu.click("Open")
        wait_layout(menu, OPEN_LAYOUT, "the window open before Exit")
        menu.click("Exit")
        check(s.wait_exit() == 0, f"Exit ended the program with {s.app.returncode}")
        check(s.read_hive().get("MonitorWindowMode") == 1, "the hive was not saved on Exit")
        stderr = s.app_stderr_text()
        check("no system tray" not in stderr, f"the program missed the StatusNotifier tray: {stderr}")
        s.check_stderr()
        print("StatusNotifier menu: all checks passed")


if __name__ == "__main__":
    run(main)
