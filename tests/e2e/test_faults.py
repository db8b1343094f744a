#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Faults at run time: a sensor that does not answer or vanishes while the
program runs, an SMBus host that never completes, a temperature file that
vanishes, a tray host that restarts, a system bus that is missing or never
answers, and settings that cannot be saved during an alarm. In each the
program must keep sampling and answering its tray, fire no alarm from a failed
read, and end cleanly on "Exit" or a signal, an error box up or not."""
import os
import signal
import socket
import subprocess
import time

from harness import DEFAULT_SETTINGS, Session, check, patience, poll, run, time_factor

HOT, COOL = 70.0, 45.0


def exit_app(s, timeout=5):
    s.choose(1)
    check(s.wait_exit(timeout) == 0, f"Exit ended the program with {s.app.returncode}")


def text_follows_temperature(s, label, new_celsius):
    """The window's text changes when the board's temperature does: ticks go on."""
    w = poll(s.monitor_window, 5, "the monitor window")
    before = s.settled_screenshot(f"{label}-before", w)
    s.set_temperature(new_celsius)
    poll(lambda: s.differing_pixels(before, s.screenshot(f"{label}-after", w)) > 20, 5,
         f"the window's text to follow the temperature ({label})")


def sensor_silent(s):
    """No LM75 answers: "N/A" on every tick, no alarm although the board is hot."""
    s.set_temperature(HOT)
    s.write_hive(ErrAct1Switch=1, HoldErrAct1=1, ErrAct3Switch=1, HoldErrAct3=1)
    s.clear_power_calls()
    s.start_app(env={"CALIDOR_PORTS": f"sim:lm75=none,temp={s.temperature_file}"})
    hidden_icon = s.icon_picture("silent-sensor-icon-start")
    s.let_ticks_pass(7, DEFAULT_SETTINGS["IntervalTime"])  # seven ticks over the limit, had the sensor answered
    check(s.monitor_window() is None, "a failed read opened the window (alarm action 1)")
    check(s.power_calls() == [], "a failed read requested a PowerOff")
    check(s.differing_pixels(hidden_icon, s.icon_picture("silent-sensor-icon-later")) == 0,
          "a failed read changed the tray picture")
    exit_app(s)
    print("sensor silent: no alarm, no picture change from failed reads")


def write_sensor_file(s, text):
    staged = s.temperature_file + ".new"
    with open(staged, "w") as f:
        f.write(text)
    os.replace(staged, s.temperature_file)


def sensor_vanishes(s):
    """The LM75 leaves the bus and comes back while the program runs: "N/A" and
    back to the reading. The limit lies between the good reading and the 127.0
    that the failure word would mean, so a failed read taken for a reading
    would fire the armed shutdown and change the tray picture."""
    write_sensor_file(s, "absent\n")
    s.write_hive(MonitorWindowMode=1, IntervalTime=200, CTempLimit=60, ErrAct3Switch=1, HoldErrAct3=1)
    s.clear_power_calls()
    s.start_app()
    w = poll(s.monitor_window, 5, "the window")
    not_available = s.settled_screenshot("vanish-na-from-start", w)  # "N/A": nobody answers from the first tick
    s.set_temperature(COOL)
    reading = s.settled_screenshot("vanish-reading", w, unlike=[not_available],
                                   what="the reading once the sensor answers")
    icon = s.icon_picture("vanish-icon-reading")

    write_sensor_file(s, "absent\n")
    poll(lambda: s.differing_pixels(not_available, s.screenshot("vanish-gone", w)) == 0, 5,
         "the text to become \"N/A\" when the sensor leaves the bus")
    s.wait_ticks(5, "five failed reads")
    check(s.differing_pixels(not_available, s.screenshot("vanish-gone-later", w)) == 0,
          "the text left \"N/A\" while the sensor was away")
    check(s.power_calls() == [], "a failed read requested a PowerOff")
    check(s.differing_pixels(icon, s.icon_picture("vanish-icon-gone")) == 0, "a failed read changed the tray picture")

    s.set_temperature(COOL)
    poll(lambda: s.differing_pixels(reading, s.screenshot("vanish-back", w)) == 0, 5,
         "the same reading once the sensor is back")
    check(s.power_calls() == [], "the returning sensor's reading requested a PowerOff")
    exit_app(s)
    print("sensor vanished and came back: \"N/A\", then the reading again; no alarm from failed reads")


def stuck_tick_figures(s):
    """What one tick costs with a stuck host, from the tick benchmark built next
    to the program: the mean and the worst of many, each polling to the limit."""
    bench = os.path.join(os.path.dirname(s.binary), "tests", "e2e", "calidor-tick-bench")
    if not os.access(bench, os.X_OK):
        return "tick benchmark not built"
    env = dict(s.env, QT_QPA_PLATFORM="offscreen", CALIDOR_PORTS=f"sim:host=stuck,temp={s.temperature_file}")
    try:
        out = subprocess.run([bench, "50"], env=env, capture_output=True, text=True, timeout=60 * patience()).stdout
    except subprocess.TimeoutExpired:
        return "tick benchmark did not finish"
    return "; ".join(line.removeprefix("tick: ") for line in out.splitlines() if line.startswith("tick:"))


def host_stuck(s):
    """An SMBus host that never completes: the bounded poll keeps the tick short,
    so the tray menu opens at once even at a 100 ms tick."""
    s.set_temperature(COOL)
    s.write_hive(MonitorWindowMode=1, IntervalTime=100)
    s.start_app(env={"CALIDOR_PORTS": f"sim:host=stuck,temp={s.temperature_file}"})
    poll(s.monitor_window, 5, "the window")
    s.let_ticks_pass(10, 100)  # the menu is asked for among ticks that meet the stuck host
    menu = s.open_tray_menu()
    answer = s.menu_answer
    # Ticks that waited for the host would hold the menu back by seconds.
    check(answer < 2.0 * time_factor(), f"the tray menu took {answer:.1f} s to open with a stuck SMBus host")
    s.key("Escape")
    poll(lambda: s.window_closed(menu.id), 5, "the menu to close on Escape")
    # The menu opened and closed within the double-click time: clicking the
    # icon again at once would make a right double-click, which opens no menu
    # (on a healthy host as well). Let the double-click time pass first.
    time.sleep(0.5)
    exit_app(s)
    print(f"stuck SMBus host: the tray menu opened in {answer * 1000:.0f} ms at a 100 ms tick "
          f"(stuck tick: {stuck_tick_figures(s)})")


def temperature_file_gone(s):
    """The board's file vanishes and comes back: the last reading stays, then it follows again."""
    s.set_temperature(COOL)
    s.write_hive(MonitorWindowMode=1, ErrAct3Switch=1, HoldErrAct3=1)
    s.clear_power_calls()
    s.start_app()
    w = poll(s.monitor_window, 5, "the window")
    before = s.settled_screenshot("file-gone-before", w)
    os.remove(s.temperature_file)
    os.mkdir(s.temperature_file)  # a folder where the file was: every read fails
    s.let_ticks_pass(5, DEFAULT_SETTINGS["IntervalTime"])
    check(s.differing_pixels(before, s.screenshot("file-gone-during", w)) == 0, "an unreadable file changed the text")
    check(s.app.poll() is None, "the program ended when the temperature file vanished")
    os.rmdir(s.temperature_file)
    s.set_temperature(HOT)
    poll(s.power_calls, 5, "the alarm once the file gives a hot reading again")
    exit_app(s)
    print("temperature file gone and back: the reading held, then followed")


def tray_restart(s):
    """The tray host goes away and comes back: the icon docks again by itself."""
    s.set_temperature(COOL)
    s.write_hive()
    s.start_app()
    s.stop_tray()
    s.wait_ticks(3, "three ticks without a tray host")
    check(s.app.poll() is None, "the program ended with its tray host")
    restarted = time.monotonic()
    s.start_tray()
    s.wait_tray_icon()
    print(f"tray restart: the icon docked again {time.monotonic() - restarted:.2f} s after the new tray started")
    exit_app(s)


def no_bus(s, address, what):
    """An armed shutdown with no usable system bus must not stall the program."""
    s.set_temperature(COOL)
    s.write_hive(MonitorWindowMode=1, ErrAct3Switch=1, HoldErrAct3=1)
    s.start_app(env={"DBUS_SYSTEM_BUS_ADDRESS": address})
    poll(s.monitor_window, 5, "the window")
    s.set_temperature(HOT)
    s.wait_ticks(5, "five ticks with a shutdown request")
    text_follows_temperature(s, "no-bus-" + what.replace(" ", "-"), HOT + 5)
    started = time.monotonic()
    exit_app(s, timeout=10)
    print(f"{what}: sampling went on under the shutdown alarm; Exit took {time.monotonic() - started:.2f} s")


def error_box(s):
    """The standard error box: a window captioned "Calidor" of a box's size
    (neither the monitor window nor the tray icon)."""
    for wid in s.x("xdotool", "search", "--onlyvisible", "--name", "^Calidor$", ok=False).stdout.split():
        w = s.window(f"0x{int(wid):x}")
        if w and w.viewable and w.width > 100 and w.height > 60 and not w.popup:
            return w
    return None


def break_settings_folder(s):
    """A file where the settings folder was: every save fails."""
    folder = os.path.dirname(s.hive_file)
    os.rename(folder, folder + ".away")
    open(folder, "w").close()


def mend_settings_folder(s):
    folder = os.path.dirname(s.hive_file)
    os.remove(folder)
    os.rename(folder + ".away", folder)


def start_with_failing_saves(s, settings):
    """The program on its window with settings, then every save failing; the
    caller mends the folder (mend_settings_folder) when done."""
    s.write_hive(**settings)
    s.start_app()
    poll(s.monitor_window, 5, "the window")
    break_settings_folder(s)


def error_box_comes_up(s):
    """Heat over the limit: the alarm's failed save raises the error box."""
    s.set_temperature(HOT)
    return poll(lambda: error_box(s), 10, "the error box of the failed save")


def save_fails_in_alarm(s):
    """Hold on the shutdown alarm saves on every tick; with the saves failing
    the error box comes up once, sampling goes on beneath it, and "Exit" or an
    end signal while it is up ends the program as they do without it."""
    settings = dict(MonitorWindowMode=1, xPosition=20, yPosition=20, ErrAct3Switch=1, HoldErrAct3=1)
    s.set_temperature(COOL)
    start_with_failing_saves(s, settings)
    try:
        box = error_box_comes_up(s)
        s.screenshot("error-box", box)
        text_follows_temperature(s, "under-error-box", COOL)
        check(error_box(s) is not None, "the error box went away by itself")
    finally:
        mend_settings_folder(s)
    started = time.monotonic()
    exit_app(s)
    check(s.read_hive().get("xPosition") == 20, "Exit under the error box did not save the settings")
    print(f"error box: sampling went on beneath it; Exit under it took {time.monotonic() - started:.2f} s")

    for how in (signal.SIGTERM, signal.SIGHUP):
        start_with_failing_saves(s, settings)
        try:
            error_box_comes_up(s)
            started = time.monotonic()
            s.app.send_signal(how)
            code = s.wait_exit(10)
        finally:
            mend_settings_folder(s)
            s.set_temperature(COOL)
        check(code == 1, f"{how.name} under the error box, the save failing, ended the program with {code}")
        check("settings were not saved" in s.app_stderr_text(), f"{how.name}: the failed save was not reported")
        print(f"error box: {how.name} under it ended the program in {time.monotonic() - started:.2f} s")


def main(binary, artifacts_dir):
    with Session("faults", binary, artifacts_dir) as s:
        sensor_silent(s)
        sensor_vanishes(s)
        host_stuck(s)
        temperature_file_gone(s)
        tray_restart(s)
        no_bus(s, f"unix:path={s.tmp}/nothing-here", "no system bus")
        # A socket that takes connections and never says a word.
        mute_path = os.path.join(s.tmp, "mute-bus")
        mute = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        mute.bind(mute_path)
        mute.listen(64)
        try:
            no_bus(s, f"unix:path={mute_path}", "a bus that never answers")
        finally:
            mute.close()
        save_fails_in_alarm(s)
        print("faults: all checks passed")


if __name__ == "__main__":
    run(main)
