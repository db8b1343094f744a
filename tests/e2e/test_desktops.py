#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The program on a desktop users run, with that desktop's own tray host
(a StatusNotifier host): the icon appears, its menu is read and used over
D-Bus as the host does, the host's restart gets the item and menu back, and
Exit ends the program with 0 after saving. On X11 the menu is also opened by
a real right-click on the icon, looked at, and Exit chosen in it. GNOME
without its extension has no tray at all: a second start shows the window.

Usage: test_desktops.py CALIDOR_BINARY ARTIFACTS_DIR xfce|xfce_restart|lxqt|sway|sway_xwayland|gnome|gnome_no_tray"""
import os
import subprocess
import sys
import time

from desktops import (GnomeSession, LxqtSession, SwaySession, XfceSession, check_item, check_menu_now,
                      program_ended, run_status_notifier_scenario)
from harness import Failure, check, patience, poll, run


def changed_box(before, after):
    """The smallest box (x0, y0, x1, y1) holding every pixel that differs
    between two pictures of one size."""
    check(before[:2] == after[:2], f"the panel changed its size from {before[:2]} to {after[:2]}")
    width, height, a = before
    b = after[2]
    xs, ys = [], []
    for i in range(0, len(a), 3):
        if a[i:i + 3] != b[i:i + 3]:
            xs.append(i // 3 % width)
            ys.append(i // 3 // width)
    check(xs, "the pictures do not differ")
    return min(xs), min(ys), max(xs), max(ys)


def x11_panel(session_class, name):
    """On an X11 panel the icon is also looked at and right-clicked, and
    Exit chosen in the menu the panel opens."""
    def test(binary, artifacts_dir):
        with session_class(name, binary, artifacts_dir) as s:
            # An empty notification area is flat: not a settled picture.
            empty = s.screenshot("panel-without-icon", poll(s.tray_area, 10, "the notification area"))

            def right_click_exit(s):
                area = poll(s.tray_area, 10, "the notification area")
                shown = s.settled_screenshot("panel-with-icon", area, unlike=[empty],
                                             what="the icon to show in the panel's notification area")
                x0, y0, x1, y1 = changed_box(s.pixels[empty], s.pixels[shown])
                print(f"{s.desktop}: icon drawn at {area.x + x0},{area.y + y0} ({x1 - x0 + 1}x{y1 - y0 + 1})")
                before = {w[1] for w in s.tree()}
                s.click(area.x + (x0 + x1) // 2, area.y + (y0 + y1) // 2, button=3)
                menu = poll(lambda: s.new_popup(before), 10, "a menu to open on a right-click on the icon")
                s.settled_screenshot("tray-menu", menu, what="the panel's menu to be painted")
                # Five items and two separators: far shorter than a panel's
                # own menu of its plugin.
                check(menu.height < 200, f"the right-click opened a {menu.width}x{menu.height} menu, "
                                         "not the tray menu")
                # The last entry is Exit: the first Up in a fresh menu selects it.
                s.key("Up", "Return")

            run_status_notifier_scenario(s, right_click_exit)
    return test


def xfce_restart(binary, artifacts_dir):
    """XFCE's panel restarted as after an update (xfce4-panel -r) while the
    program runs: the notification area's plugin, owner of the XEmbed tray
    selection and of the StatusNotifier watcher, ends and a new one comes.
    Whichever way the icon was shown, it comes back by itself, painted, with
    its tooltip, and a right-click on it opens the program's menu, whose
    Exit ends the program with 0. The icon is an XEmbed window when the
    program started before the panel (a log-on where autostart wins: no
    watcher when Qt made the icon), a StatusNotifier item when it started
    after it."""
    for kind in ("XEmbed", "StatusNotifier"):
        name = f"desktop-xfce-restart-{kind.lower()}"
        with XfceSession(name, binary, artifacts_dir) as s:
            s.desktop = f"XFCE panel, {kind} (X11)"
            empty = s.screenshot("panel-without-icon", poll(s.tray_area, 10, "the notification area"))
            s.write_hive(MonitorWindowMode=0)
            if kind == "XEmbed":
                s.stop_panel()
                s.start_app(wait_for_tray=False)
                poll(lambda: program_ended(s) or "no system tray" in s.app_stderr_text(), 20,
                     "the program to make its icon while no tray runs")
                s.start_panel()
                icon = poll(lambda: program_ended(s) or s.tray_icon(), 20, "the icon to dock in the notification area")
                print(f"{s.desktop}: icon docked {icon.width}x{icon.height} at {icon.x},{icon.y}")
            else:
                s.start_app(wait_for_tray=False)
                s.host.wait_item(s.app.pid, timeout=20)

            restart = time.monotonic()
            s.restart_panel_in_place()
            check(s.app.poll() is None, "the program ended with its tray")
            if kind == "XEmbed":
                icon = poll(s.tray_icon, 20, "the icon to dock again in the restarted panel")
                check(s.host.item_of(s.app.pid) is None, "the program registered a StatusNotifier item as well")
            else:
                check_item(s, s.host.wait_item(s.app.pid, timeout=20))
                check(s.tray_icon() is None, "the program docked an XEmbed icon as well")
            area = poll(s.tray_area, 10, "the restarted panel's notification area")
            shown = s.settled_screenshot("panel-after-restart", area, unlike=[empty],
                                         what="the icon to show again in the restarted panel")
            x0, y0, x1, y1 = changed_box(s.pixels[empty], s.pixels[shown])
            x, y = area.x + (x0 + x1) // 2, area.y + (y0 + y1) // 2
            print(f"{s.desktop}: icon back at {x},{y} {time.monotonic() - restart:.2f} s after xfce4-panel -r")
            if kind == "XEmbed":
                check(icon.x <= x < icon.x + icon.width and icon.y <= y < icon.y + icon.height,
                      f"the panel changed at {x},{y}, beside the docked icon {icon}")
                # Qt's own tooltip, at the resting pointer (a StatusNotifier
                # host reads it from the item, as check_item did).
                s.move_pointer(x + 1, y)
                s.move_pointer(x, y)
                tip = poll(lambda: next((w for w in s.app_windows() if w.popup and w.height < 60 and w.width > 40),
                                        None), 10, "the icon's tooltip at the resting pointer")
                s.settled_screenshot("tooltip-after-restart", tip, what="the tooltip to be painted")

            before = {w[1] for w in s.tree()}
            s.click(x, y, button=3)
            menu = poll(lambda: s.new_popup(before), 10, "a menu to open on a right-click on the icon")
            s.settled_screenshot("tray-menu-after-restart", menu, what="the menu to be painted")
            check(menu.height < 200, f"the right-click opened a {menu.width}x{menu.height} menu, not the tray menu")
            # The last entry is Exit: the first Up in a fresh menu selects it.
            s.key("Up", "Return")
            check(s.wait_exit() == 0, f"Exit ended the program with {s.app.returncode}")
            s.check_stderr()


def sway(binary, artifacts_dir):
    with SwaySession("desktop-sway", binary, artifacts_dir) as s:
        run_status_notifier_scenario(s)
        check("DISPLAY" not in s.env, "the test ran with an X display")


def sway_xwayland(binary, artifacts_dir):
    with SwaySession("desktop-sway-xwayland", binary, artifacts_dir, xwayland=True) as s:
        run_status_notifier_scenario(s)


def gnome(binary, artifacts_dir):
    with GnomeSession("desktop-gnome", binary, artifacts_dir) as s:
        run_status_notifier_scenario(s, check_windows_grouped_and_exit)


def check_windows_grouped_and_exit(s):
    """GNOME Shell counts the monitor window and the Setting dialog as
    Calidor's, the menu entry's application (the top bar and the dash show
    it), not as an application of their own; then Exit from the menu, with
    the dialog still open."""
    item = s.host.item_of(s.app.pid)
    menu = s.host.menu_of(item)
    s.host.click(menu, check_menu_now(s, menu, window_open=True)["Setting"])
    dialog = poll(lambda: s.named_window("Setting"), 10, "the Setting dialog to open")
    windows = s.windows_by_app()
    print(f"{s.desktop}: GNOME Shell's windows {windows}")
    ours = {title: app for title, (wm_class, app) in windows.items() if wm_class == "calidor"}
    check("Setting" in ours and len(ours) >= 2, f"GNOME Shell does not list the monitor window and the Setting "
                                                 f"dialog as the program's: {windows}")
    check(set(ours.values()) == {"invalid.calidor.Calidor.desktop"},
          f"GNOME Shell groups the program's windows under {ours}, not under its menu entry")
    # Exit while the dialog is open, as the menu offers it then.
    entries = {e.label: e for e in s.host.layout(menu) if e.visible and not e.separator}
    check(not entries["Setting"].enabled and entries["Exit"].enabled,
          f"with the Setting dialog open the menu is {list(entries.values())}")
    s.host.click(menu, entries["Exit"])
    poll(lambda: s.window_closed(dialog.id), 10, "Exit to close the Setting dialog")


def gnome_without_tray(binary, artifacts_dir):
    """No tray at all: the program says so once, naming GNOME's extension;
    starting it again shows the running program's window, the second start
    ending with 0; a right-click on the window opens the tray menu, whose
    Close hides it and whose Exit ends the program with 0."""
    with GnomeSession("desktop-gnome-no-tray", binary, artifacts_dir, extension=False) as s:
        s.write_hive(MonitorWindowMode=0, xPosition=300, yPosition=300)
        s.start_app(wait_for_tray=False)
        said = poll(lambda: program_ended(s) or "tray" in s.app_stderr_text().lower() and s.app_stderr_text(), 20,
                    "the program to say that there is no tray")
        print(f"{s.desktop}: the program said {said.strip()!r}")
        for words in ("right-click the window for the tray menu", "AppIndicator extension"):
            check(words in said, f"the no-tray warning does not say {words!r}: {said!r}")
        check(s.app_window() is None, "the window shows at a start with MonitorWindowMode 0")
        for start in (1, 2):
            window = show_by_second_start(s, binary, start)
            # The menu from the window: the same menu as the tray's, counted
            # from its foot (4: Close, as the window is open; 1: Exit).
            s.click(window.x + 60, window.y + 20, button=3)
            menu = poll(s.popup_menu, 10, "a menu to open on a right-click on the window")
            print(f"{s.desktop}: a right-click on the window opened a {menu.width}x{menu.height} menu")
            check(menu.height < 200, f"the right-click opened a {menu.width}x{menu.height} menu, not the tray menu")
            if start == 1:
                s.key("Up", "Up", "Up", "Up", "Return")
                poll(lambda: s.app_window() is None, 10, "the menu's Close to hide the window")
            else:
                s.key("Up", "Return")
        check(s.wait_exit() == 0, f"Exit from the window's menu ended the program with {s.app.returncode}")
        check(s.app_stderr_text().lower().count("tray") == said.lower().count("tray"),
              "the first program repeated its no-tray warning")
        s.check_stderr()


def show_by_second_start(s, binary, start):
    """Starts the program again: the start ends with 0 and says nothing, and
    the running program shows its window, which it returns."""
    second_started = time.monotonic()
    log = os.path.join(s.artifacts, f"calidor-again-{start}.stderr")
    s.app_stderr_files.append(log)
    second = s._spawn("calidor again", [binary], stderr=open(log, "w"))
    try:
        code = second.wait(5 * patience())
    except subprocess.TimeoutExpired:
        raise Failure("the second start did not end within 5 s")
    check(code == 0, f"the second start ended with {code}")
    window = poll(s.app_window, 10, "the second start to show the running program's window")
    print(f"{s.desktop}: the second start ended and the window showed at {window.x},{window.y} "
          f"{time.monotonic() - second_started:.2f} s after it")
    check(s.app.poll() is None, "the first program ended at the second start")
    return window


DESKTOPS = {"xfce": x11_panel(XfceSession, "desktop-xfce"), "xfce_restart": xfce_restart,
            "lxqt": x11_panel(LxqtSession, "desktop-lxqt"),
            "sway": sway, "sway_xwayland": sway_xwayland, "gnome": gnome, "gnome_no_tray": gnome_without_tray}


def main(binary, artifacts_dir):
    started = time.monotonic()
    DESKTOPS[sys.argv[3]](binary, artifacts_dir)
    print(f"desktop {sys.argv[3]}: {time.monotonic() - started:.1f} s in all")


run(main)
