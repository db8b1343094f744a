#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The alarm actions against real services: the simulated board heats past
the limit, and the fake logind must see one PowerOff made after the settings
were saved (one per tick with Hold), the null sink must hear the chosen WAV
file or, for a missing file, the default sound (with Hold each tick's sound
replacing the last, never playing on top of it), and the hidden window must
open with the alarm picture in the tray."""
import math
import os
import struct
import wave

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
    s.wait_ticks(3, "three ticks below the limit")  # nothing may fire
    check(s.power_calls() == [], "a power request below the limit")


def shutdown_once(s):
    # Suspend armed too: it follows in the same tick, without a save of its own.
    start_cool(s, ErrAct3Switch=1, HoldErrAct3=0, ErrAct4Switch=1, HoldErrAct4=0)
    s.set_temperature(HOT)
    poll(lambda: len(s.power_calls()) >= 2, 5, "PowerOff and Suspend after the temperature crossed the limit")
    s.wait_ticks(6, "six more ticks over the limit")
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
    s.wait_ticks(5, "five more ticks below the limit")
    check(len(s.power_calls()) == settled, "PowerOff requests went on below the limit")
    exit_app(s)
    print(f"shutdown with Hold: {len(calls)} PowerOff requests in {span:.2f} s")


def sound(s, sound_file, expect_tone):
    start_cool(s, ErrAct2Switch=1, SoundFile1=sound_file)
    s.start_recording()
    recorder_started(s)
    s.set_temperature(HOT)
    # Silence gives none; even the short default sound gives thousands.
    poll(lambda: sum(1 for x in s.recorded() if abs(x) > 200) > 1000, 10, "a sound to reach the null sink",
         interval=0.2)
    # The rest of it: it has ended when the last half second is quiet.
    poll(lambda: all(abs(x) <= 200 for x in s.recorded()[-22050:]), 5, "the sound to end", interval=0.2)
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


STEP_SECONDS, STEPS = 0.15, 16


def step_frequency(step):
    return 500.0 + 250.0 * step


def write_stepped_wav(path, rate=44100):
    """Every 150 ms a tone of its own: what is heard tells which part plays."""
    frames = bytearray()
    per_step = int(STEP_SECONDS * rate)
    for step in range(STEPS):
        f = step_frequency(step)
        for i in range(per_step):
            frames += struct.pack("<h", int(9000 * math.sin(2 * math.pi * f * i / rate)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def heard_steps(samples, rate=44100, block=441):
    """Per 10 ms: None for silence, "mixed" for two tones at once, else the step."""
    coeffs = [2 * math.cos(2 * math.pi * step_frequency(k) / rate) for k in range(STEPS)]
    heard = []
    for start in range(0, len(samples) - block + 1, block):
        chunk = samples[start:start + block]
        if sum(x * x for x in chunk) / block < 1e5:
            heard.append(None)
            continue
        powers = []
        for coeff in coeffs:
            s1 = s2 = 0.0
            for x in chunk:
                s1, s2 = x + coeff * s1 - s2, s1
            powers.append(s1 * s1 + s2 * s2 - coeff * s1 * s2)
        ranked = sorted(powers, reverse=True)
        heard.append("mixed" if ranked[1] > 0.2 * ranked[0] else powers.index(ranked[0]))
    return heard


def steps_in_order(heard):
    """The steps heard, each run once."""
    order = []
    for h in heard:
        if isinstance(h, int) and (not order or order[-1] != h):
            order.append(h)
    return order


def sound_starts(order):
    return sum(1 for i, h in enumerate(order) if h == 0 and (i == 0 or order[i - 1] != 0))


def recorder_started(s):
    """Waits until the recorder hears the (silent) sink."""
    poll(lambda: len(s.recorded()) > 4410, 5, "the recorder to start")


class StepsHeard:
    """What the recorder has heard so far, as heard_steps tells it; each call
    looks only at the samples that came since the last."""

    def __init__(self, s, block=441):
        self.s, self.block, self.heard = s, block, []

    def __call__(self):
        samples = self.s.recorded()
        done = len(self.heard) * self.block
        whole = done + (len(samples) - done) // self.block * self.block
        self.heard += heard_steps(samples[done:whole], block=self.block)
        return self.heard


def played_to_its_end(heard):
    """The last step heard, then silence."""
    return STEPS - 1 in heard and None in heard[len(heard) - heard[::-1].index(STEPS - 1):]


def sound_held(s, wav):
    """Hold at a 300 ms tick: each tick's sound cuts the last one short."""
    start_cool(s, ErrAct2Switch=1, HoldErrAct2=1, IntervalTime=300, SoundFile1=wav)
    s.start_recording()
    recorder_started(s)
    listen = StepsHeard(s)
    s.set_temperature(HOT)
    # Four starts take 1.2 s of ticks once the first has sounded; a busy
    # machine may take longer to tick, not fewer ticks to start the sound.
    poll(lambda: sound_starts(steps_in_order(listen())) >= 4, 3, "four starts of the sound at 300 ms ticks",
         interval=0.3)
    s.set_temperature(COOL)
    cooled = len(listen())
    poll(lambda: played_to_its_end(listen()[cooled:]), STEPS * STEP_SECONDS + 0.8,
         "the last sound to play to its end", interval=0.3)
    s.stop_recording()
    exit_app(s)
    heard = listen()
    longest_mixed = run = 0
    for h in heard:
        run = run + 1 if h == "mixed" else 0
        longest_mixed = max(longest_mixed, run)
    order = steps_in_order(heard)
    starts = sound_starts(order)
    told = " ".join(map(str, order))
    check(longest_mixed <= 3, f"two sounds played at once for {longest_mixed * 10} ms; heard steps {told}")
    check(starts >= 4, f"only {starts} starts of the sound at 300 ms ticks; heard steps {told}")
    # Each start is cut at the next tick, 300 ms on: two steps, perhaps a third.
    # Only the last one, when the board has cooled, plays to its end.
    cut = order[:len(order) - order[::-1].index(0) - 1] if 0 in order else order
    check(max(cut, default=0) <= 5, f"a sound went on for {max(cut) + 1} steps past the next tick; heard steps {told}")
    check(order[-STEPS:] == list(range(STEPS)), f"the last sound did not play whole; heard steps {told}")
    print(f"sound with Hold: {starts} starts, each replacing the last (longest overlap {longest_mixed * 10} ms)")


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
        stepped = os.path.join(s.tmp, "steps.wav")
        write_stepped_wav(stepped)
        sound_held(s, stepped)
        open_window(s)
        print("alarms: all checks passed")


if __name__ == "__main__":
    run(main)
