#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The display: none at all, one that names a dead server, one that takes the
connection and never answers, and one that goes away under the running
program. Each ends the program with status 1 and a line that says why, never
an abort or a hang; the display going away still saves the settings as they
were in memory."""
import os
import socket
import subprocess
import time

from harness import DEFAULT_SETTINGS, Failure, Session, check, poll, run

# The program waits 10 s for a display to answer.
ANSWER_TIME = 10


def unused_display():
    """A display number no server uses, with the socket that libxcb tries
    first (abstract) bound to the caller, who closes it or keeps it silent."""
    for number in range(600, 700):
        if os.path.exists(f"/tmp/.X11-unix/X{number}"):
            continue
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            sock.bind(f"\0/tmp/.X11-unix/X{number}")
        except OSError:
            sock.close()
            continue
        return number, sock
    raise Failure("no free display number")


def start_without_display(s, label, env_changes, timeout):
    env = dict(s.env)
    for name, value in env_changes.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    started = time.monotonic()
    try:
        result = subprocess.run([s.binary], env=env, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{label}: the program still ran after {timeout} s")
    with open(os.path.join(s.artifacts, f"{label}.stderr"), "w") as f:
        f.write(result.stderr)
    return result.returncode, result.stderr.strip(), time.monotonic() - started


def expect_one_line(label, status, said, line_start):
    check(status == 1, f"{label}: ended with {status}, not 1: {said!r}")
    check(said.startswith(line_start) and "\n" not in said, f"{label}: said {said!r}")


def no_display(s):
    status, said, _ = start_without_display(s, "no-display", {"DISPLAY": None, "QT_QPA_PLATFORM": None}, 30)
    expect_one_line("DISPLAY unset", status, said, "calidor: cannot open display (DISPLAY is not set)")

    number, sock = unused_display()
    sock.close()  # nothing listens there now
    status, said, took = start_without_display(s, "dead-display", {"DISPLAY": f":{number}"}, 30)
    expect_one_line("a dead display", status, said, f"calidor: cannot open display :{number} (")
    print(f"dead display: {said!r} after {took:.1f} s")


def silent_display(s):
    number, sock = unused_display()
    sock.listen(8)
    try:
        status, said, took = start_without_display(s, "silent-display", {"DISPLAY": f":{number}"}, ANSWER_TIME + 30)
    finally:
        sock.close()
    expect_one_line("a silent display", status, said,
                    f"calidor: cannot open display :{number} (no answer within {ANSWER_TIME} s)")
    check(took >= ANSWER_TIME - 1, f"gave up on the silent display after only {took:.1f} s")
    print(f"silent display: {said!r} after {took:.1f} s")


def display_goes_away(s):
    """The window moved and an alarm action disarmed itself: the save at the
    display's end holds exactly that."""
    s.write_hive(MonitorWindowMode=1, xPosition=200, yPosition=180, ErrAct1Switch=1, HoldErrAct1=0, CTempLimit=60)
    s.set_temperature(45.0)
    s.start_app()
    w = poll(s.monitor_window, 5, "the window saved open to show at start")
    grip_x, grip_y = 3, 20  # a point of the form's own surface
    s.drag(w.x + grip_x, w.y + grip_y, 130 + grip_x, 90 + grip_y)
    w = poll(lambda: next((m for m in [s.monitor_window()] if m and (m.x, m.y) == (130, 90)), None), 5,
             "the window to follow the drag to 130,90")
    cool = s.settled_screenshot("display-cool", w, what="the window with its reading")
    s.set_temperature(70.0)  # the window action fires and, without Hold, disarms itself
    poll(lambda: s.differing_pixels(cool, s.screenshot("display-hot", w)) > 20, 5, "the reading over the limit")

    s.stop_display()
    status = s.wait_exit(15)
    said = s.app_stderr_text()
    check(status == 1, f"the program ended with {status} when the display went away: {said}")
    check("the settings were saved" in said, f"stderr: {said}")
    expected = dict(DEFAULT_SETTINGS, MonitorWindowMode=1, xPosition=130, yPosition=90, ErrAct1Switch=0,
                    HoldErrAct1=0, CTempLimit=60)
    saved = s.read_hive()
    check(saved == expected, f"saved {saved}, not {expected}")
    print("display went away: the settings in memory were saved, status 1")


def main(binary, artifacts_dir):
    with Session("display", binary, artifacts_dir) as s:
        no_display(s)
        silent_display(s)
        display_goes_away(s)
        print("display: all checks passed")


if __name__ == "__main__":
    run(main)
