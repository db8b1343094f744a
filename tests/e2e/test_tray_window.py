#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The tray icon and the monitor window, driven as a user does: the icon docks,
a double-click opens the window with the reading, the menu's enabled items
follow the window, the window stops at the screen's corner when dragged, and
"Exit" saves where it was, so the next start opens it there. Under a window
manager no window of the program asks for a taskbar button or a pager entry."""
import time

from harness import Session, check, poll, run


def window_at(session, x, y):
    w = session.monitor_window()
    return w if w and (w.x, w.y) == (x, y) else None


def drag_window_to(session, x, y):
    w = session.monitor_window()
    # A point of the form's own surface, left of the frame around the text.
    grip_x, grip_y = 3, 20
    session.drag(w.x + grip_x, w.y + grip_y, x + grip_x, y + grip_y)


def main(binary, artifacts_dir):
    with Session("tray-window", binary, artifacts_dir) as s:
        s.write_hive(MonitorWindowMode=0, xPosition=300, yPosition=300)
        s.set_temperature(45.5)
        s.start_app()
        print(f"tray icon docked {time.monotonic() - s.started_at:.2f} s after start")
        check(s.monitor_window() is None, "the window shows at the first start with MonitorWindowMode 0")
        icon_hidden = s.icon_picture("icon-window-hidden")

        menu = s.open_tray_menu()
        menu_hidden = s.settled_screenshot("menu-window-hidden", menu)
        s.key("Escape")
        poll(lambda: s.popup_menu() is None, 5, "the menu to close on Escape")

        s.double_click_icon()
        w = poll(s.monitor_window, 5, "the window to open on a double-click")
        print(f"monitor window {w.width}x{w.height} at {w.x},{w.y}")
        check((w.x, w.y) == (300, 300), f"the window opened at {w.x},{w.y}, not at the stored 300,300")

        # The text follows the simulated sensor: a new temperature redraws it.
        before = s.settled_screenshot("window-45.5", w)
        s.set_temperature(52.0)
        poll(lambda: s.differing_pixels(before, s.screenshot("window-52.0", w)) > 20, 5,
             "the window's text to follow the new temperature")

        s.icon_picture("icon-window-open", unlike=[icon_hidden], what="the tray picture to change with the window open")

        # "Open" and "Close" swap their enabled states with the window.
        menu = s.open_tray_menu()
        s.settled_screenshot("menu-window-open", menu, unlike=[menu_hidden],
                             what="the menu to look unlike the hidden window's")
        # A click on the disabled "Open" (the top item) leaves the window as it is.
        s.click(menu.x + menu.width // 2, menu.y + 10)
        time.sleep(0.3)
        check(s.monitor_window() is not None, "choosing the disabled Open changed the window")
        if s.popup_menu():
            s.key("Escape")
        poll(lambda: s.popup_menu() is None, 5, "the menu to close")

        s.choose(4)  # Close
        poll(lambda: s.monitor_window() is None, 5, "Close to hide the window")
        poll(lambda: s.differing_pixels(icon_hidden, s.icon_picture("icon-after-close")) == 0, 5,
             "the tray picture of a hidden window after Close")

        s.double_click_icon()
        poll(s.monitor_window, 5, "a double-click to open the window again")

        # Past the top-left corner the window stops at 0,0.
        drag_window_to(s, -200, -150)
        poll(lambda: window_at(s, 0, 0), 5, "the window to stop at 0,0")
        drag_window_to(s, 130, 90)
        poll(lambda: window_at(s, 130, 90), 5, "the window to follow a drag to 130,90")
        s.screenshot("desktop-window-open")

        s.choose(1)  # Exit
        check(s.wait_exit() == 0, f"Exit ended the program with {s.app.returncode}")
        # The X server removes the icon's window as it sees the connection close.
        poll(lambda: s.tray_icon() is None, 5, "the tray icon to go with the program")
        hive = s.read_hive()
        check(hive.get("MonitorWindowMode") == 1, f"MonitorWindowMode saved as {hive.get('MonitorWindowMode')}")
        check((hive.get("xPosition"), hive.get("yPosition")) == (130, 90),
              f"position saved as {hive.get('xPosition')},{hive.get('yPosition')}")

        # The next start opens the window where it was; a double-click hides it.
        s.start_app()
        poll(lambda: window_at(s, 130, 90), 5, "the window to reopen at 130,90 at the next start")
        s.double_click_icon()
        poll(lambda: s.monitor_window() is None, 5, "a double-click to hide the open window")
        s.choose(1)
        check(s.wait_exit() == 0, "the second Exit did not end with 0")
        check(s.read_hive().get("MonitorWindowMode") == 0, "a hidden window was saved as open")
        s.check_stderr()
        print("tray and window: all checks passed")


SKIP_STATES = {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}


def check_skips_taskbar(s, window, what):
    states = poll(lambda: s.net_wm_state(window.id) >= SKIP_STATES and s.net_wm_state(window.id), 5,
                  f"the {what} to keep off the taskbar")
    print(f"{what}: {' '.join(sorted(states))}")


def no_taskbar_buttons(binary, artifacts_dir):
    """Openbox keeps the states a panel reads: the monitor window, shown at
    start, hidden and shown again, and both dialogs skip taskbar and pager."""
    with Session("taskbar", binary, artifacts_dir, window_manager=True) as s:
        s.write_hive(MonitorWindowMode=1, xPosition=300, yPosition=300)
        s.start_app()
        check_skips_taskbar(s, poll(s.monitor_window, 5, "the window to open at start"), "monitor window at start")
        s.double_click_icon()
        poll(lambda: s.monitor_window() is None, 5, "a double-click to hide the window")
        s.double_click_icon()
        check_skips_taskbar(s, poll(s.monitor_window, 5, "the window to open again"), "monitor window shown again")
        for item, title in ((3, "Setting"), (2, "About")):
            s.choose(item)
            check_skips_taskbar(s, poll(lambda: s.named_window(title), 5, f"the {title} dialog"), f"{title} dialog")
            s.key("Escape")
            poll(lambda: s.named_window(title) is None, 5, f"the {title} dialog to close")
        s.choose(1)
        check(s.wait_exit() == 0, f"Exit ended the program with {s.app.returncode}")
        s.check_stderr()


def all_scenarios(binary, artifacts_dir):
    main(binary, artifacts_dir)
    no_taskbar_buttons(binary, artifacts_dir)


if __name__ == "__main__":
    run(all_scenarios)
