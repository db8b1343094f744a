#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Prints Calidor's resource figures; it never fails on a slow machine.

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

from harness import DEFAULT_SETTINGS, Session, hive_text, poll

CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_ms(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / CLOCK_TICKS  # utime + stime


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

        subjects = {
            "window hidden": s._spawn("calidor hidden", [binary], env=own_config(s, "hidden", False)),
            "window shown": s._spawn("calidor shown", [binary], env=own_config(s, "shown", True)),
            "bare Qt label": s._spawn("bare label", [bare_label]),
        }
        time.sleep(warmup)
        start = {name: cpu_ms(p.pid) for name, p in subjects.items()}
        resident = {name: rss_kib(p.pid) for name, p in subjects.items()}
        time.sleep(measure)
        for name, p in subjects.items():
            used = (cpu_ms(p.pid) - start[name]) * 60 / measure
            figures.append(f"{name}: resident {resident[name] / 1024:.1f} MB after {warmup:.0f} s, "
                           f"CPU {used:.0f} ms per minute (over {measure:.0f} s)")
    tick = subprocess.run([tick_bench], capture_output=True, text=True)
    figures.append(tick.stdout.strip() or f"tick bench failed: {tick.stderr.strip()}")

    print("\nCalidor figures (targets: resident <= 32 MB; CPU <= 30 ms/min hidden, shown about a bare label; "
          "tick <= 20 us; port helper round trip <= 50 us)")
    for line in figures:
        print("  " + line)


if __name__ == "__main__":
    main()
