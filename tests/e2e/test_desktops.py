#!/usr/bin/python3
"""The program on a desktop users run, with that desktop's own tray host
(a StatusNotifier host): the icon appears, its menu is read and used over
D-Bus as the host does, the host's restart gets the item and menu back, and
Exit ends the program with 0 after saving. On X11 the menu is also opened by
a real right-click on the icon, looked at, and Exit chosen in it.

Usage: test_desktops.py CALIDOR_BINARY ARTIFACTS_DIR xfce|sway|gnome"""
import sys
import time

from desktops import GnomeSession, SwaySession, XfceSession, run_status_notifier_scenario
from harness import check, poll, run


def xfce(binary, artifacts_dir):
    with XfceSession("desktop-xfce", binary, artifacts_dir) as s:
        # An empty notification area is flat: not a settled picture.
        plug_before = s.screenshot("panel-without-icon", poll(s.tray_plug, 10, "the notification area"))

        def right_click_exit(s):
            # The icon shows in the panel's notification area.
            plug = poll(s.tray_plug, 10, "the notification area")
            s.settled_screenshot("panel-with-icon", plug, unlike=[plug_before],
                                 what="the icon to show in the panel's notification area")
            before = {w[1] for w in s.tree()}
            s.click(plug.x + plug.width // 2, plug.y + plug.height // 2, button=3)
            menu = poll(lambda: s.new_popup(before), 10, "a menu to open on a right-click on the icon")
            s.settled_screenshot("tray-menu", menu, what="the panel's menu to be painted")
            # The panel shows the program's menu: five items and two
            # separators, far shorter than the panel's own plugin menu.
            check(menu.height < 200, f"the right-click opened a {menu.width}x{menu.height} menu, not the tray menu")
            # The last entry is Exit: the first Up in a fresh menu selects it.
            s.key("Up", "Return")

        run_status_notifier_scenario(s, right_click_exit)


def sway(binary, artifacts_dir):
    with SwaySession("desktop-sway", binary, artifacts_dir) as s:
        run_status_notifier_scenario(s)
        check("DISPLAY" not in s.env, "the test ran with an X display")


def gnome(binary, artifacts_dir):
    with GnomeSession("desktop-gnome", binary, artifacts_dir) as s:
        run_status_notifier_scenario(s)


DESKTOPS = {"xfce": xfce, "sway": sway, "gnome": gnome}


def main(binary, artifacts_dir):
    started = time.monotonic()
    DESKTOPS[sys.argv[3]](binary, artifacts_dir)
    print(f"desktop {sys.argv[3]}: {time.monotonic() - started:.1f} s in all")


run(main)
