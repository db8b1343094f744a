#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""A long run under alarm: a 100 ms tick, the simulated temperature crossing
the limit every few seconds, actions 1 (window) and 2 (sound) armed with Hold,
and the window hidden again by a double-click in every cool phase, so that it
is opened by the alarm over and over.

Prints resident memory and open file descriptors after the warm-up and at the
end, and every line the program wrote to stderr. Fails (exit 1) when resident
memory grew by more than MAX_GROWTH_MB, the descriptors grew, or stderr holds
Qt warnings.

Usage: soak.py CALIDOR_BINARY ARTIFACTS_DIR [SECONDS (1800)]
"""
import os
import re
import sys
import time

from harness import Failure, Session, check, run, write_wav

MAX_GROWTH_MB = 3.0
HALF_PERIOD_S = 2.5  # hot, then cool, for this long each
QT_WARNING = re.compile(r"^(Q[A-Z]\w+|qt\.[\w.]+)[:( ]|QObject|QWidget|QPainter|QPixmap|QXcb|QDBus|QSocketNotifier")


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


def open_fds(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def main(binary, artifacts_dir):
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 1800
    warmup = min(30.0, seconds / 4)
    with Session("soak", binary, artifacts_dir, sound=True) as s:
        wav = os.path.join(s.tmp, "warning.wav")
        write_wav(wav, 880, seconds=0.3)
        s.write_hive(IntervalTime=100, CTempLimit=60, ErrAct1Switch=1, HoldErrAct1=1, ErrAct2Switch=1, HoldErrAct2=1,
                     SoundFile1=wav)
        s.set_temperature(55)
        s.start_app()
        pid = s.app.pid
        begin = time.monotonic()
        baseline = None
        cycles = 0
        while time.monotonic() - begin < seconds:
            s.set_temperature(65)
            time.sleep(HALF_PERIOD_S)
            s.set_temperature(55)
            time.sleep(0.5)
            if s.monitor_window():
                s.double_click_icon()
            time.sleep(HALF_PERIOD_S - 0.5)
            cycles += 1
            check(s.app.poll() is None, f"the program ended during the soak with {s.app.returncode}")
            if baseline is None and time.monotonic() - begin >= warmup:
                baseline = (resident_kib(pid), open_fds(pid), time.monotonic() - begin)
        end = (resident_kib(pid), open_fds(pid), time.monotonic() - begin)
        baseline = baseline or end
        s.app.terminate()
        check(s.wait_exit() == 0, f"SIGTERM after the soak ended the program with {s.app.returncode}")
        stderr = s.app_stderr_text().splitlines()

    print(f"soak: {end[2]:.0f} s, {cycles} alarm cycles at a 100 ms tick")
    print(f"soak: after {baseline[2]:.0f} s: resident {baseline[0] / 1024:.1f} MB, {baseline[1]} open descriptors")
    print(f"soak: at the end:  resident {end[0] / 1024:.1f} MB, {end[1]} open descriptors")
    for line in stderr:
        print(f"soak: stderr: {line}")
    growth = (end[0] - baseline[0]) / 1024
    warnings = [line for line in stderr if QT_WARNING.search(line)]
    problems = []
    if growth > MAX_GROWTH_MB:
        problems.append(f"resident memory grew by {growth:.1f} MB")
    if end[1] > baseline[1]:
        problems.append(f"open descriptors grew from {baseline[1]} to {end[1]}")
    if warnings:
        problems.append(f"{len(warnings)} Qt warnings on stderr")
    if problems:
        raise Failure("; ".join(problems))
    print(f"soak: passed (resident growth {growth:+.1f} MB, descriptors {end[1] - baseline[1]:+d})")


if __name__ == "__main__":
    run(main)
