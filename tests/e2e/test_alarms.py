#!/usr/bin/python3
"""The alarm actions against real services: the simulated board heats past
the limit, and the fake logind must see one PowerOff made after the settings
were saved (one per tick with Hold), the null sink must hear the chosen WAV
file or, for a missing file, the default sound, and the hidden window must
open with the alarm picture in the tray."""
import os
import time

from harness import Session, check, parse_hive, poll, poll_steady, run, tone_share, write_wav

TONE = 1234  # Hz: not a frequency the default warning sound dwells on
HOT, COOL = 70.0, 45.0


def exit_app(s):
    s.choose(1)
    check(s.wait_exit() == 0, f"Exit ended the program with {s.app.returncode}")


def start_cool(s, **settings):
    s.clear_power_calls()
    s.set_temperature(COOL)
    s.write_hive(**settings)
    s.start_app()
    time.sleep(0.6)  # a few ticks below the limit: nothing may fire
    check(s.power_calls() == [], "a power request below the limit")


def shutdown_once(s):
    # Suspend armed too: it follows in the same tick, without a save of its own.
    start_cool(s, ErrAct3Switch=1, HoldErrAct3=0, ErrAct4Switch=1, HoldErrAct4=0)
    s.set_temperature(HOT)
    poll(lambda: len(s.power_calls()) >= 2, 5, "PowerOff and Suspend after the temperature crossed the limit")
    time.sleep(1.2)  # six more ticks over the limit
    calls = s.power_calls()
    # Each request has a connection of its own, so their arrival order is not theirs to keep.
    methods = sorted(c["method"] for c in calls)
    check(methods == ["PowerOff", "Suspend"], f"expected one PowerOff and one Suspend, the fake logind got {methods}")
    call = next(c for c in calls if c["method"] == "PowerOff")
    check(call["interactive"] is False, "PowerOff asked to be interactive")
    check(call.get("hive") is not None, "no hive file existed when the PowerOff arrived")
    saved = parse_hive(call["hive"])
    check(saved.get("ErrAct3Switch") == 0, f"the hive held ErrAct3Switch {saved.get('ErrAct3Switch')} at the PowerOff")
    check(call["hive_mtime"] <= call["time"], "the hive was written after the PowerOff arrived")
    exit_app(s)
    saved = s.read_hive()
    check((saved.get("ErrAct3Switch"), saved.get("ErrAct4Switch")) == (0, 0), "Exit saved a fired power action armed")
    print(f"shutdown: one PowerOff, {call['time'] - call['hive_mtime']:.3f} s after the save, and one Suspend")


def shutdown_held(s):
    start_cool(s, ErrAct3Switch=1, HoldErrAct3=1)
    s.set_temperature(HOT)

    def five_calls():
        calls = s.power_calls()
        return calls if len(calls) >= 5 else None

    # A tick is 200 ms: one request each, however slowly the machine gets through them.
    calls = poll(five_calls, 10, "five PowerOff requests with Hold")
    span = calls[-1]["time"] - calls[0]["time"]
    check(all(c["method"] == "PowerOff" for c in calls), f"Hold made {[c['method'] for c in calls]}")
    check(all(parse_hive(c["hive"]).get("ErrAct3Switch") == 1 for c in calls), "Hold saved the action disarmed")
    s.set_temperature(COOL)
    # A request of a tick that read the heat may still be on its way; then
    # none may follow: five ticks and more without one.
    settled = poll_steady(lambda: len(s.power_calls()), 1.0, 10, "the PowerOff requests to stop below the limit")
    time.sleep(1.0)
    check(len(s.power_calls()) == settled, "PowerOff requests went on below the limit")
    exit_app(s)
    print(f"shutdown with Hold: {len(calls)} PowerOff requests in {span:.2f} s")


def sound(s, sound_file, expect_tone):
    start_cool(s, ErrAct2Switch=1, SoundFile1=sound_file)
    s.start_recording()
    time.sleep(0.3)
    s.set_temperature(HOT)
    # Silence gives none; even the short default sound gives thousands.
    poll(lambda: sum(1 for x in s.recorded() if abs(x) > 200) > 1000, 10, "a sound to reach the null sink",
         interval=0.2)
    time.sleep(1.0)  # the rest of it
    samples = s.stop_recording()
    exit_app(s)
    loud = [x for x in samples if abs(x) > 200]
    check(len(loud) > 1000, f"the null sink heard {len(loud)} loud samples, not a sound")
    share = tone_share(samples, 44100, TONE)
    what = "the WAV file" if expect_tone else "the default sound"
    if expect_tone:
        check(share > 0.3, f"the null sink heard something, but not the {TONE} Hz WAV (share {share:.2f})")
    else:
        check(share < 0.1, f"a missing file played a {TONE} Hz tone (share {share:.2f})")
    print(f"sound: {what} heard ({len(loud) / 44100:.2f} s loud, {TONE} Hz share {share:.2f})")


def open_window(s):
    start_cool(s, ErrAct1Switch=1)
    normal_hidden = s.icon_picture("icon-hidden-normal")
    s.double_click_icon()
    poll(s.monitor_window, 5, "the window to open")
    normal_open = s.icon_picture("icon-open-normal", unlike=[normal_hidden],
                                 what="the tray picture of the open window")
    s.double_click_icon()
    poll(lambda: s.monitor_window() is None, 5, "the window to close")
    poll(lambda: s.differing_pixels(normal_hidden, s.icon_picture("icon-hidden-again")) == 0, 5,
         "the tray picture of the hidden window again")
    s.set_temperature(HOT)
    poll(s.monitor_window, 5, "alarm action 1 to open the hidden window")
    # Unlike both normal pictures: not the open window's, not the hidden window's.
    s.icon_picture("icon-open-alarm", unlike=[normal_open, normal_hidden],
                   what="the tray to show the alarm picture, not a normal one, with the window open")
    s.screenshot("desktop-alarm-window")
    exit_app(s)
    check(s.read_hive().get("ErrAct1Switch") == 0, "the fired window action was saved armed")
    print("window action: the hidden window opened with the alarm picture")


def main(binary, artifacts_dir):
    with Session("alarms", binary, artifacts_dir, sound=True) as s:
        shutdown_once(s)
        shutdown_held(s)
        wav = os.path.join(s.tmp, "warning.wav")
        write_wav(wav, TONE)
        sound(s, wav, expect_tone=True)
        sound(s, os.path.join(s.tmp, "missing.wav"), expect_tone=False)
        open_window(s)
        print("alarms: all checks passed")


if __name__ == "__main__":
    run(main)
