#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Prints Calidor's resource figures; it never fails on a slow machine, but a
figure it cannot measure (a program that is not running, a window that is not
where the figure says) ends it with the reason, never with a zero.

- the time from start to the tray icon docked in trayer (several starts);
- resident memory after a warm-up, and CPU time used per minute, for the
  program at the default 1000 ms interval with its window hidden and shown,
  and for a bare Qt label repainted every second as the yardstick;
- the CPU cost of one tick without the bus wait (calidor-tick-bench).

Usage: bench.py CALIDOR_BINARY ARTIFACTS_DIR BARE_LABEL TICK_BENCH [WARMUP_S] [MEASURE_S]
"""
import os
import statistics
import subprocess
import sys
import time

from harness import (DEFAULT_SETTINGS, Failure, Session, check, enter_private_network, hive_text,
                     in_private_network, is_monitor_window, poll)


class Subject:
    """A program measured while it runs: its process, and what it said on stderr."""

    def __init__(self, s, name, argv, env=None):
        self.name = name
        self.stderr = os.path.join(s.artifacts, f"bench-{name.replace(' ', '-')}.stderr")
        self.process = s._spawn(name, argv, env=env or s.env, stderr=open(self.stderr, "w"))

    def check_running(self, when):
        status = self.process.poll()
        if status is not None:
            with open(self.stderr) as f:
                said = f.read().strip()
            raise Failure(f"{self.name}: not running {when} (it ended with status {status})"
                          + (f"; it said: {said}" if said else ""))

    def rss_kib(self):
        self.check_running("when its memory was read")
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise Failure(f"{self.name}: /proc/{self.process.pid}/status gives no resident size")

    def cpu_ms(self):
        self.check_running("when its CPU time was read")
        with open(f"/proc/{self.process.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) * 1000 / os.sysconf("SC_CLK_TCK")  # utime + stime

    def windows(self, s):
        """Its visible top-level windows."""
        ids = s.x("xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid), ok=False).stdout.split()
        return [w for w in (s.window(f"0x{int(i):x}") for i in ids) if w]


def dock_times(s, runs=5):
    times = []
    for _ in range(runs):
        s.write_hive(IntervalTime=1000)
        s.start_app(wait_for_tray=False)
        poll(s.tray_icon, 10, "the tray icon", interval=0.002)
        times.append((time.monotonic() - s.started_at) * 1000)
        s.app.terminate()
        s.wait_exit()
        poll(lambda: s.tray_icon() is None, 5, "the icon to leave")
    return times


def own_config(s, name, window_shown):
    """A config folder of its own, so several instances can run side by side."""
    home = os.path.join(s.tmp, name)
    os.makedirs(os.path.join(home, "calidor"))
    settings = dict(DEFAULT_SETTINGS, IntervalTime=1000, MonitorWindowMode=1 if window_shown else 0,
                    xPosition=100, yPosition=100 if window_shown else 300)
    with open(os.path.join(home, "calidor", "user.reg"), "w", newline="") as f:
        f.write(hive_text(settings))
    return dict(s.env, XDG_CONFIG_HOME=home)


def main():
    binary, artifacts_dir, bare_label, tick_bench = (os.path.abspath(a) for a in sys.argv[1:5])
    warmup = float(sys.argv[5]) if len(sys.argv) > 5 else 30
    measure = float(sys.argv[6]) if len(sys.argv) > 6 else 60
    figures = []
    with Session("bench", binary, artifacts_dir) as s:
        s.set_temperature(45.5)
        times = dock_times(s)
        figures.append(f"start to tray icon docked: median {statistics.median(times):.0f} ms, "
                       f"max {max(times):.0f} ms over {len(times)} starts (target <= 200 ms)")

        # Two instances side by side: each in a network namespace of its
        # own, or the second start would hand its request to the first (the
        # single-instance marker is a name there) and end at once.
        hidden = Subject(s, "window hidden", in_private_network([binary]), own_config(s, "hidden", False))
        shown = Subject(s, "window shown", in_private_network([binary]), own_config(s, "shown", True))
        label = Subject(s, "bare Qt label", [bare_label])
        subjects = [hidden, shown, label]
        poll(lambda: any(is_monitor_window(w) for w in shown.windows(s)), 10, "the shown instance's window")
        time.sleep(warmup)
        check(not any(is_monitor_window(w) for w in hidden.windows(s)), "the hidden instance shows its window")
        check(any(is_monitor_window(w) for w in shown.windows(s)), "the shown instance's window is gone")
        start = {subject: subject.cpu_ms() for subject in subjects}
        resident = {subject: subject.rss_kib() for subject in subjects}
        time.sleep(measure)
        for subject in subjects:
            used = (subject.cpu_ms() - start[subject]) * 60 / measure
            # CPU time is counted in clock ticks: none over a short run is
            # a bound, not a zero.
            cpu = (f"CPU {used:.0f} ms per minute" if used else
                   f"CPU under {1000 / os.sysconf('SC_CLK_TCK') * 60 / measure:.0f} ms per minute (not one clock tick)")
            figures.append(f"{subject.name}: resident {resident[subject] / 1024:.1f} MB after {warmup:.0f} s, "
                           f"{cpu} (over {measure:.0f} s)")
    tick = subprocess.run([tick_bench], capture_output=True, text=True)
    check(tick.returncode == 0 and tick.stdout.strip(),
          f"the tick benchmark ended with status {tick.returncode}: {tick.stderr.strip()}")
    figures.append(tick.stdout.strip())

    print("\nCalidor figures (targets: resident <= 32 MB; CPU <= 30 ms/min hidden, shown about a bare label; "
          "tick <= 20 us; port helper round trip <= 50 us)")
    for line in figures:
        print("  " + line)


if __name__ == "__main__":
    enter_private_network()
    try:
        main()
    except Failure as e:
        print(f"bench: cannot measure: {e}", file=sys.stderr)
        sys.exit(1)
