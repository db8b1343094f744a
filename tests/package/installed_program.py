#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The installed program on a private desktop, started as a menu starts it:
the Exec line of the installed desktop entry. Its icon docks, its window shows
a reading that follows the simulated sensor, "Launch Calidor at Startup" writes
a log-on entry naming the installed file, and that entry's Exec line starts it
again with the choice kept. The user's settings ($XDG_CONFIG_HOME) are kept in
the folder given last, for the check after the package is purged.

    installed_program.py DESKTOP_ENTRY ARTIFACTS_DIR SETTINGS_DIR
"""
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import Failure, Session, check, enter_private_network, poll  # noqa: E402


def entry_value(path, key):
    """A key of the [Desktop Entry] group, with its escapes undone."""
    group = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and re.match(rf"^{re.escape(key)}\s*=", line):
                value = line.split("=", 1)[1].strip()
                return re.sub(r"\\(.)", lambda m: {"s": " ", "n": "\n", "t": "\t", "r": "\r"}.get(m.group(1), m.group(1)),
                              value)
    raise Failure(f"{path} has no {key}")


def exec_argv(exec_line):
    """The command a launcher runs for an Exec line (no files or URLs given):
    quoted arguments unquoted, field codes dropped."""
    argv, current, quoted, has_arg = [], "", False, False
    i = 0
    while i < len(exec_line):
        c = exec_line[i]
        if quoted:
            if c == "\\" and i + 1 < len(exec_line):
                i += 1
                current += exec_line[i]
            elif c == '"':
                quoted = False
            else:
                current += c
        elif c == '"':
            quoted, has_arg = True, True
        elif c == " ":
            if has_arg or current:
                argv.append(current)
            current, has_arg = "", False
        else:
            current += c
        i += 1
    if has_arg or current:
        argv.append(current)
    argv = [a for a in argv if not re.fullmatch(r"%[fFuUdDnNickvm]", a)]
    return [a.replace("%%", "%") for a in argv]


def shows_reading(s, saved_open):
    """The window opens (at the start when it was saved open, else through
    the tray menu) and its text follows the sensor."""
    if saved_open:
        w = poll(s.monitor_window, 10, "the window saved open to show at the start")
    else:
        s.choose(4)  # Open
        w = poll(s.monitor_window, 10, "the window to open from the tray menu")
    s.set_temperature(45.5)
    time.sleep(0.6)
    before = s.screenshot("window-45.5", w)
    s.set_temperature(61.0)
    poll(lambda: s.differing_pixels(before, s.screenshot("window-61.0", w)) > 20, 10,
         "the window's text to follow the new temperature")
    return w


def enable_launch_at_startup(s):
    s.choose(3)  # Setting
    dialog = poll(lambda: s.named_window("Setting"), 10, "the Setting dialog")
    s.x("xdotool", "windowfocus", "--sync", dialog.id)
    s.key("ctrl+Tab")  # from "Error Action" to "General Item"
    time.sleep(0.3)
    before = s.screenshot("general-item", dialog)
    # "Launch Calidor at Startup", at the page's left below the two lists.
    s.click(dialog.x + 40, dialog.y + 166)
    poll(lambda: s.differing_pixels(before, s.screenshot("general-item-launch", dialog)) > 10, 5,
         "the check box to change")
    s.click(dialog.x + dialog.width - 150, dialog.y + dialog.height - 19)  # "Ok"
    poll(lambda: s.named_window("Setting") is None, 10, "Ok to close the dialog")


def main(desktop_entry, artifacts_dir, settings_dir):
    check(entry_value(desktop_entry, "Terminal") == "false", "the menu entry asks for a terminal")
    argv = exec_argv(entry_value(desktop_entry, "Exec"))
    print(f"the menu runs: {argv}")
    resolved = shutil.which(argv[0])
    check(resolved and os.path.realpath(resolved) == "/usr/bin/calidor",
          f"the menu entry's command {argv[0]} is {resolved}, not the installed /usr/bin/calidor")

    with Session("package", resolved, artifacts_dir) as s:
        # The settings outlive the session: the purge must leave them.
        s.config_home = s.env["XDG_CONFIG_HOME"] = settings_dir
        s.hive_file = os.path.join(settings_dir, "calidor", "user.reg")
        s.write_hive(MonitorWindowMode=0)
        s.start_app(argv=argv)
        shows_reading(s, saved_open=False)
        enable_launch_at_startup(s)
        s.choose(1)  # Exit
        check(s.wait_exit() == 0, f"Exit ended the program with {s.app.returncode}")

        logon = os.path.join(s.config_home, "autostart", "Calidor.desktop")
        check(os.path.exists(logon), f"no log-on entry {logon} after Launch at Startup was chosen")
        logon_argv = exec_argv(entry_value(logon, "Exec"))
        print(f"the log-on entry runs: {logon_argv}")
        check(logon_argv == ["/usr/bin/calidor"], f"the log-on entry runs {logon_argv}, not the installed program")

        # The session starts the program through its log-on entry; the entry
        # names this very file, so the program keeps it.
        s.start_app(argv=logon_argv)
        shows_reading(s, saved_open=True)
        s.choose(1)
        check(s.wait_exit() == 0, f"the second Exit ended the program with {s.app.returncode}")
        check(os.path.exists(logon), "the program dropped its own log-on entry at the next start")
    print("installed program: all checks passed")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    enter_private_network()
    try:
        main(*sys.argv[1:])
    except Failure as e:
        print(f"FAILED: {e}", file=sys.stderr)
        sys.exit(1)
