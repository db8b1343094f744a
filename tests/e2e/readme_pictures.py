#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Takes the README's pictures from the real program on a virtual desktop:
the monitor window beside its tray icon (normal and in alarm), the tray menu,
the five pages of the Setting dialog and the About box.

Usage: readme_pictures.py CALIDOR_BINARY ARTIFACTS_DIR OUTPUT_DIR
"""
import os
import shutil
import sys

from harness import Session, Window, poll, run

SCREEN_W, SCREEN_H, TRAY_H = 1024, 768, 32
PAGES = ["4-error-action", "5-general-item", "1-temperature-limit", "2-temperature-adjustor", "3-interval-time"]


def save(s, name, window, output, unlike=()):
    """The picture once it has settled (and, with unlike, changed)."""
    path = s.settled_screenshot(name, window, unlike=unlike)
    shutil.copy(path, os.path.join(output, name + ".png"))
    print(f"pictures: {name}.png")
    return path


def main(binary, artifacts_dir):
    output = os.path.abspath(sys.argv[3])
    os.makedirs(output, exist_ok=True)
    with Session("readme-pictures", binary, artifacts_dir, screen=f"{SCREEN_W}x{SCREEN_H}x24") as s:
        # The window just above the tray, so one picture shows both.
        x, y = SCREEN_W - 251 - 12, SCREEN_H - TRAY_H - 41 - 12
        s.write_hive(MonitorWindowMode=1, xPosition=x, yPosition=y, CTempLimit=60, IntervalTime=200)
        s.set_temperature(45.5)
        s.start_app()
        poll(s.monitor_window, 5, "the window")
        corner = Window("root", x - 12, y - 12, SCREEN_W - x + 12, SCREEN_H - y + 12, True)
        normal = save(s, "monitor", corner, output)
        s.set_temperature(61.0)
        alarm = save(s, "monitor-alarm", corner, output, unlike=[normal])
        s.set_temperature(45.5)
        poll(lambda: s.differing_pixels(alarm, s.screenshot("monitor-again", corner)) > 20, 5, "the alarm to end")

        menu = s.open_tray_menu()
        save(s, "tray-menu", menu, output)
        s.key("Escape")
        poll(lambda: s.popup_menu() is None, 5, "the menu to close")

        s.choose(3)
        dialog = poll(lambda: s.named_window("Setting"), 5, "the Setting dialog")
        s.x("xdotool", "windowfocus", "--sync", dialog.id)
        previous = None
        for page in PAGES:
            previous = save(s, "setting-" + page, dialog, output, unlike=[previous] if previous else [])
            s.key("ctrl+Tab")
        s.key("Escape")
        poll(lambda: s.named_window("Setting") is None, 5, "the Setting dialog to close")

        s.choose(2)
        about = poll(lambda: s.named_window("About"), 5, "the About box")
        save(s, "about", about, output)
        s.key("Escape")
        poll(lambda: s.named_window("About") is None, 5, "the About box to close")
        s.choose(1)
        s.wait_exit()


if __name__ == "__main__":
    run(main)
