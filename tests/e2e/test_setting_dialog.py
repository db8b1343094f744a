#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The Setting dialog and the About box through the tray menu: each opens
against the monitor window, the tray menu still answers while a dialog is up,
a lower limit chosen on the track bar and confirmed with Ok is what the next
tick compares, and it reaches the hive on Exit. Pictures of the five pages and
of the About box are kept as artifacts."""

from harness import Session, check, poll, run

PAGES = ["4-error-action", "5-general-item", "1-temperature-limit", "2-temperature-adjustor", "3-interval-time"]


def dialog_against_monitor(s, title):
    dialog = poll(lambda: s.named_window(title), 5, f"the {title} dialog")
    monitor = poll(s.monitor_window, 5, "the monitor window")
    # Near the top-left corner the dialog's top and left edges meet the monitor's.
    check((dialog.x, dialog.y) == (monitor.x, monitor.y),
          f"{title} opened at {dialog.x},{dialog.y}, the monitor window is at {monitor.x},{monitor.y}")
    s.x("xdotool", "windowfocus", "--sync", dialog.id)
    return dialog


def main(binary, artifacts_dir):
    with Session("setting-dialog", binary, artifacts_dir) as s:
        s.write_hive(MonitorWindowMode=1, xPosition=200, yPosition=180, CTempLimit=60)
        s.set_temperature(55.0)  # under the old limit, over the new one
        s.start_app()
        window = poll(s.monitor_window, 5, "the window saved open to show at start")
        text_before = s.settled_screenshot("window-limit-60", window)
        icon_before = s.icon_picture("icon-limit-60")

        s.choose(3)  # Setting
        dialog = dialog_against_monitor(s, "Setting")
        print(f"Setting dialog {dialog.width}x{dialog.height} at {dialog.x},{dialog.y}")

        previous = None
        for page in PAGES:
            # Each page is taken once it is painted and unlike the one before.
            shot = s.settled_screenshot("setting-" + page, dialog, unlike=[previous] if previous else [],
                                        min_pixels=100, what=f"Ctrl+Tab to turn to the page {page}")
            previous = shot
            if page == "1-temperature-limit":
                # A click on the track bar's groove near its left end gives it
                # the focus (and moves it a step); Home and Right then set 50.
                s.click(dialog.x + 30, dialog.y + 100)
                s.x("xdotool", "key", "--delay", "5", "Home", *["Right"] * 105)
                previous = s.settled_screenshot("setting-1-temperature-limit-50", dialog, unlike=[shot],
                                                what="the track bar to move")
            s.key("ctrl+Tab")
        s.key("ctrl+Tab")  # back on "Error Action"

        ok = poll(lambda: s.named_window("Setting"), 5, "the Setting dialog")
        s.click(ok.x + ok.width - 150, ok.y + ok.height - 19)  # "Ok", left of "Cancel"
        poll(lambda: s.named_window("Setting") is None, 5, "Ok to close the dialog")

        poll(lambda: s.differing_pixels(text_before, s.screenshot("window-limit-50", window)) > 20, 5,
             "the window's text to gain \" [Err]\" under the new limit")
        poll(lambda: s.differing_pixels(icon_before, s.icon_picture("icon-limit-50")) > 20, 5,
             "the tray to show the alarm picture under the new limit")

        s.choose(2)  # About
        about = dialog_against_monitor(s, "About")
        s.screenshot("about", about)
        # The tray keeps answering while a dialog is up.
        menu = s.open_tray_menu()
        s.screenshot("menu-during-about", menu)
        s.key("Escape")
        poll(lambda: s.popup_menu() is None, 5, "the menu to close")
        s.x("xdotool", "windowfocus", "--sync", about.id)
        s.key("Escape")
        poll(lambda: s.named_window("About") is None, 5, "Esc to close the About box")

        s.choose(1)
        check(s.wait_exit() == 0, f"Exit ended the program with {s.app.returncode}")
        limit = s.read_hive().get("CTempLimit")
        check(limit == 50, f"the hive holds the limit {limit}, not the 50 chosen")
        s.check_stderr()
        print("setting dialog: all checks passed")


if __name__ == "__main__":
    run(main)
