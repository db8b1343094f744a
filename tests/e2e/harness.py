# SPDX-License-Identifier: GPL-2.0-or-later
"""The end-to-end harness: a private desktop for the real Calidor binary.

A Session starts a virtual display (Xvfb), a real XEmbed tray host (trayer), a
private D-Bus "system" bus with a fake logind on it and, when asked, a
PulseAudio server with a null sink. Every process it starts gets a private
HOME, XDG_CONFIG_HOME and runtime folder, the private system bus, no session
bus, and the simulated board whose temperature the test sets through a file.
Everything is stopped by PID at the end, also when the test fails.

Screenshots and the program's stderr go to <artifacts>/<test>/, where the
artifacts folder is the one a test is given (the build folder's
artifacts/e2e/ under CTest): nothing is written into the source tree.

Nothing here assumes a fast machine: every wait is a poll with a time-out
stretched by patience(), and a window or file that may vanish is looked at
once per question, never checked and then used.

The program's single-instance marker is a name in the network namespace, so
a script that uses this harness first moves itself into a network namespace
of its own (run() does it; a script with its own main calls
enter_private_network() first): tests running side by side, and a Calidor on
the desktop, never see each other's marker. Everything the harness talks to
is reached by path (X, D-Bus, PulseAudio), never by network. Importing the
harness does nothing but define it.
"""
import json
import math
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PRIVATE_NETWORK_MARK = "CALIDOR_TEST_PRIVATE_NETWORK"


def in_private_network(argv):
    """argv run in a network namespace of its own, in the same process (its
    pid is the program's): as root the namespace alone, otherwise inside a
    user namespace of our own."""
    isolate = ["--net"] if os.geteuid() == 0 else ["--map-current-user", "--net"]
    return ["unshare", *isolate, "--", *argv]


def enter_private_network():
    """Runs this script again inside a new network namespace (once)."""
    if os.environ.get(PRIVATE_NETWORK_MARK) == str(os.getpid()):
        return
    env = dict(os.environ)
    # unshare execs the interpreter in its own process: that pid is the mark.
    argv = in_private_network(["/bin/sh", "-c", f'{PRIVATE_NETWORK_MARK}=$$ exec "$@"', "sh",
                               sys.executable, "-B", *sys.argv])
    os.execvpe("unshare", argv, env)


SETTINGS_KEY = r"HKEY_CURRENT_USER\Software\Vossmere\Calidor"
# Qt's default: two clicks closer than this are one double click.
DOUBLE_CLICK_TIME = 0.45
SIM_DEVICE = 7  # the simulated board's PIIX4 and LM75 (48h) with default options
_patience = None


def time_factor():
    """How many times slower than a plain build the build runs: a slow build
    (the sanitizers) sets CALIDOR_TEST_TIME_FACTOR. A bound on how soon
    something must happen is stretched by it alone."""
    return float(os.environ.get("CALIDOR_TEST_TIME_FACTOR", "1"))


def patience():
    """What every time-out is stretched by: the build's factor times the load
    factor, two or the machine's runnable tasks per core when first asked,
    whichever is more (tests/support/TestTime.h stretches alike)."""
    global _patience
    if _patience is None:
        with open("/proc/loadavg") as f:
            load = float(f.read().split()[0])
        _patience = time_factor() * max(2.0, load / (os.cpu_count() or 1))
    return _patience

# The nineteen settings in the order the program stores them, with values that
# suit the tests: the simulated sensor selected, a fast tick, a limit of 60.
# The harness keeps its own list, as the installed package is tested where
# there is no build; run() checks the names, order and types against the
# settings table the build writes (CALIDOR_SETTINGS_TABLE).
DEFAULT_SETTINGS = {
    "ErrAct1Switch": 0, "ErrAct2Switch": 0, "ErrAct3Switch": 0, "ErrAct4Switch": 0,
    "HoldErrAct1": 0, "HoldErrAct2": 0, "HoldErrAct3": 0, "HoldErrAct4": 0,
    "AlwaysOnTop": 0, "MonitorWindowMode": 0, "xPosition": 300, "yPosition": 300,
    "CTempLimit": 60, "CTempAdj": 0, "CPUType": -1, "DeviceNumber": SIM_DEVICE, "BusAddress": 0,
    "IntervalTime": 200, "SoundFile1": "",
}


class Failure(AssertionError):
    pass


# Every line the program may write on stderr in normal use (regular
# expressions for whole lines). Session.check_stderr fails a test on any
# other line: a Qt warning, an error nobody asked for.
NORMAL_STDERR = (
    r"calidor: reading the sensor through .+",
    r"Calidor: no system tray found; .+",
)


def settings_table():
    """The program's settings table as the build wrote it (tests/e2e/settings_table.cpp):
    {"key": ..., "settings": [{"name", "type", "default"}, ...]}, the rows in the order
    they are stored. CTest and the scripts name the file in CALIDOR_SETTINGS_TABLE."""
    path = os.environ.get("CALIDOR_SETTINGS_TABLE")
    check(path, "CALIDOR_SETTINGS_TABLE is not set: it names settings-table.json, which the build "
                "writes into <build>/tests/e2e (target calidor_settings_table)")
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError) as e:
        raise Failure(f"cannot read the settings table {path}: {e}") from e


def check_default_settings():
    table = settings_table()
    check(SETTINGS_KEY == "HKEY_CURRENT_USER\\" + table["key"],
          f"SETTINGS_KEY {SETTINGS_KEY!r} is not the program's key {table['key']!r}")
    rows = [(row["name"], row["type"]) for row in table["settings"]]
    check([name for name, _ in rows] == list(DEFAULT_SETTINGS),
          f"DEFAULT_SETTINGS {list(DEFAULT_SETTINGS)} differs from the program's settings table {rows}")
    for name, kind in rows:
        wanted = str if kind == "String" else int
        check(type(DEFAULT_SETTINGS[name]) is wanted, f"DEFAULT_SETTINGS[{name!r}] should be {wanted.__name__}")


def check(condition, message):
    if not condition:
        raise Failure(message)


def poll(probe, timeout, what, interval=0.05):
    """Calls probe until it returns something true; that value is returned.
    The time-out is stretched by patience()."""
    timeout *= patience()
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


def poll_steady(probe, settle, timeout, what):
    """Polls probe until its value has stayed the same for settle seconds; that
    value is returned. For a count that must stop growing."""
    timeout *= patience()
    deadline = time.monotonic() + timeout
    value, since = probe(), time.monotonic()
    while True:
        time.sleep(0.1)
        now = probe()
        if now != value:
            value, since = now, time.monotonic()
        elif time.monotonic() - since >= settle:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what} (last: {value})")


def read_line(process, timeout):
    """One line of the child's output, or "" when none came in time."""
    deadline = time.monotonic() + timeout * patience()
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([process.stdout], [], [], left)[0]:
            return ""
        chunk = os.read(process.stdout.fileno(), 1)
        if not chunk:
            return ""
        line += chunk
    return line.decode().strip()


def hive_text(settings):
    lines = ["REGEDIT4", "", f"[{SETTINGS_KEY}]"]
    for name, value in settings.items():
        if isinstance(value, str):
            escaped = value.replace("\\", "\\\\").replace('"', '\\"')
            lines.append(f'"{name}"="{escaped}"')
        else:
            lines.append(f'"{name}"=dword:{value & 0xFFFFFFFF:08x}')
    return "\r\n".join(lines) + "\r\n\r\n"


def parse_hive(text):
    """The settings key's values: dwords as signed ints, strings as str."""
    values, in_key = {}, False
    for line in text.replace("\r\n", "\n").split("\n"):
        if line.startswith("["):
            in_key = line.strip() == f"[{SETTINGS_KEY}]"
            continue
        m = re.match(r'^"((?:[^"\\]|\\.)*)"=(.*)$', line)
        if not in_key or not m:
            continue
        name, data = m.group(1), m.group(2)
        if data.startswith("dword:"):
            n = int(data[6:], 16)
            values[name] = n - (1 << 32) if n & 0x80000000 else n
        elif data.startswith('"'):
            values[name] = re.sub(r"\\(.)", r"\1", data[1:-1])
        else:
            values[name] = data
    return values


def write_wav(path, frequency, seconds=0.6, rate=44100):
    """A sine tone: its frequency tells it apart from the default sound."""
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for i in range(int(seconds * rate)):
            frames += struct.pack("<h", int(12000 * math.sin(2 * math.pi * frequency * i / rate)))
        w.writeframes(bytes(frames))


def tone_share(samples, rate, frequency, block=2205):
    """The share of the signal's energy at one frequency, 0..1: Goertzel over
    short blocks, weighted by each block's energy, so silence around a sound
    does not dilute it."""
    coeff = 2 * math.cos(2 * math.pi * frequency / rate)
    tone = total = 0.0
    for start in range(0, len(samples) - block + 1, block):
        chunk = samples[start:start + block]
        energy = sum(x * x for x in chunk)
        if energy == 0:
            continue
        s1 = s2 = 0.0
        for x in chunk:
            s1, s2 = x + coeff * s1 - s2, s1
        power = s1 * s1 + s2 * s2 - coeff * s1 * s2
        tone += min(energy, 2 * power / block)
        total += energy
    return 0.0 if total == 0 else tone / total


def differing(a, b):
    """How many pixels of two (width, height, RGB bytes) pictures differ, as
    compare -metric AE counts them; all of them for pictures of two sizes."""
    if a[:2] != b[:2]:
        return max(a[0] * a[1], b[0] * b[1])
    pa, pb = a[2], b[2]
    if pa == pb:
        return 0
    return sum(1 for i in range(0, len(pa), 3) if pa[i:i + 3] != pb[i:i + 3])


def png(width, height, rgb):
    """A picture as a PNG file's bytes (8-bit RGB, unfiltered)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    stride = width * 3
    raw = b"".join(b"\0" + rgb[y * stride:(y + 1) * stride] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def is_monitor_window(w):
    """The monitor window: 251 x 41 inside, with at most a thin border."""
    return 251 <= w.width <= 257 and 41 <= w.height <= 47


class Window:
    """What xwininfo tells of one X window."""

    def __init__(self, wid, x, y, width, height, viewable, popup=False):
        self.id, self.x, self.y, self.width, self.height, self.viewable = wid, x, y, width, height, viewable
        self.popup = popup  # override-redirect: a menu or a tooltip, never a form

    def __repr__(self):
        return f"<{self.id} {self.width}x{self.height}+{self.x}+{self.y}{'' if self.viewable else ' unmapped'}>"


class Session:
    def __init__(self, name, binary, artifacts_dir, sound=False, system_bus=True, tray=True, screen="1024x768x24",
                 window_manager=False):
        self.name, self.binary = name, binary
        self.want_sound, self.want_bus, self.want_tray, self.screen = sound, system_bus, tray, screen
        self.want_window_manager = window_manager
        self.tmp = tempfile.mkdtemp(prefix=f"calidor-e2e-{name}-")
        self.artifacts = os.path.join(artifacts_dir, name)
        os.makedirs(self.artifacts, exist_ok=True)
        self.processes = []  # (label, Popen), stopped in reverse order
        self.app = None
        self.app_runs = 0
        self.app_stderr_files = []
        self.last_click = 0.0
        self.menu_answer = None  # seconds from the press to the tray menu's window
        self.shots = 0
        self.pixels = {}  # the pixels of every picture settled_screenshot saved, by its path
        self.home = self._folder("home")
        self.config_home = self._folder("config")
        self.runtime = self._folder("run", 0o700)
        self.temperature_file = os.path.join(self.tmp, "temperature")
        self.power_record = os.path.join(self.tmp, "logind-calls.jsonl")
        self.hive_file = os.path.join(self.config_home, "calidor", "user.reg")
        self.trayer = None
        self.set_temperature(45.0)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "HOME": self.home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_RUNTIME_DIR": self.runtime,
            "QT_QPA_PLATFORM": "xcb",
            "CALIDOR_PORTS": f"sim:temp={self.temperature_file}",
            # No session bus: nothing may reach the user's desktop, and libdbus
            # must not launch one of its own.
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.tmp}/no-session-bus",
            # Until the private bus runs: a bus that is not there, never the real one.
            "DBUS_SYSTEM_BUS_ADDRESS": f"unix:path={self.tmp}/no-system-bus",
            # Without the session's own PulseAudio server a sound must not
            # start one (libpulse does for a user who is not root).
            "PULSE_CLIENTCONFIG": os.path.join(self.tmp, "pulse-client.conf"),
        }
        with open(self.env["PULSE_CLIENTCONFIG"], "w") as f:
            f.write("autospawn = no\n")
        # The sanitizer build's list of the libraries' own leaks.
        if "LSAN_OPTIONS" in os.environ:
            self.env["LSAN_OPTIONS"] = os.environ["LSAN_OPTIONS"]

    def _folder(self, name, mode=0o755):
        path = os.path.join(self.tmp, name)
        os.makedirs(path, mode=mode)
        return path

    # --- the desktop ---------------------------------------------------------

    def __enter__(self):
        try:
            self._start_display()
            if self.want_window_manager:
                self._start_window_manager()
            if self.want_bus:
                self._start_system_bus()
            if self.want_sound:
                self._start_sound()
            if self.want_tray:
                self.start_tray()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, exc_type, exc, trace):
        if exc_type is not None and "DISPLAY" in self.env:
            # What the screen showed when the test gave up.
            try:
                self.x("import", "-window", "root", os.path.join(self.artifacts, "at-failure.png"), ok=False)
            except Failure:
                pass
        self.stop()
        return False

    def _spawn(self, label, argv, **kwargs):
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        kwargs.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(argv, env=kwargs.pop("env", self.env), **kwargs)
        self.processes.append((label, process))
        return process

    def _start_display(self):
        read_end, write_end = os.pipe()
        self._spawn("Xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen, "-nolisten", "tcp",
                             "-noreset"], pass_fds=[write_end])
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as r:
            while not number.endswith(b"\n"):
                chunk = r.read(1)
                if not chunk:
                    raise Failure("Xvfb did not report its display")
                number += chunk
        self.env["DISPLAY"] = ":" + number.decode().strip()

    def stop_display(self):
        """Ends the virtual display under everything on it, as a session
        without a session manager ends."""
        for label, process in self.processes:
            if label == "Xvfb":
                self._stop_process(process)

    def _start_window_manager(self):
        """Openbox, with Debian's default configuration."""
        self._spawn("openbox", ["openbox", "--sm-disable"])
        poll(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", ok=False).stdout, 10,
             "the window manager")

    def net_wm_state(self, wid):
        """The window's _NET_WM_STATE atoms, as the window manager keeps them."""
        out = self.x("xprop", "-id", wid, "_NET_WM_STATE", ok=False).stdout
        return set(re.findall(r"_NET_WM_STATE_[A-Z_]+", out))

    def start_tray(self):
        self.trayer = self._spawn("trayer", ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                                             "--height", "32", "--transparent", "false", "--SetDockType", "true"])
        poll(self.tray_panel, 10, "the tray host's panel")

    def stop_tray(self):
        self._stop_process(self.trayer)
        self.trayer = None

    def start_private_bus(self, kind):
        """A dbus-daemon of the kind ("system" or "session") on a socket of
        this session's; its address."""
        config = os.path.join(self.tmp, f"{kind}-bus.conf")
        with open(os.path.join(HERE, "..", "fakes", "private-bus.conf.in")) as f:
            template = f.read()
        with open(config, "w") as f:
            f.write(template.replace("@TYPE@", kind).replace("@SOCKET@", f"{self.tmp}/{kind}-bus"))
        bus = self._spawn(f"{kind} bus", ["dbus-daemon", "--config-file", config, "--print-address=1", "--nofork"],
                          stdout=subprocess.PIPE)
        address = read_line(bus, 10)
        check(address.startswith("unix:"), f"the private {kind} bus gave no address")
        return address

    def _start_system_bus(self):
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.start_private_bus("system")
        logind = self._spawn("fake logind", ["/usr/bin/python3", os.path.join(HERE, "..", "fakes", "fake_logind.py"),
                                             self.power_record, "--json", "--hive", self.hive_file],
                             stdout=subprocess.PIPE,
                             stderr=open(os.path.join(self.artifacts, "fake-logind.stderr"), "w"))
        check(logind.stdout.readline().strip() == b"ready", "the fake logind did not start")

    def _start_sound(self):
        self._spawn("pulseaudio", ["pulseaudio", "--daemonize=no", "-n", "--system=false", "--exit-idle-time=-1",
                                   "--disallow-exit", "-L", "module-null-sink sink_name=null",
                                   "-L", "module-native-protocol-unix"],
                    stderr=open(os.path.join(self.artifacts, "pulseaudio.stderr"), "w"))
        poll(lambda: subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode == 0, 10,
             "the PulseAudio server")

    def _stop_process(self, process, how=signal.SIGTERM):
        if process is None or process.poll() is not None:
            return
        process.send_signal(how)
        try:
            process.wait(5 * patience())
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def stop(self):
        for _, process in reversed(self.processes):
            self._stop_process(process)
        self.processes = []
        shutil.rmtree(self.tmp, ignore_errors=True)

    # --- the simulated board and the settings --------------------------------

    def set_temperature(self, celsius):
        staged = self.temperature_file + ".new"
        with open(staged, "w") as f:
            f.write(f"{int(round(celsius * 1000))}\n")
        os.replace(staged, self.temperature_file)

    def wait_ticks(self, ticks, what):
        """Waits until the program has sampled the board at least ticks times
        from now: what those ticks would have done (a request, a repaint) has
        had its chance, however slowly the machine runs. A tick reads the
        temperature file, which sets its access time past the time it was
        last touched; a tick reads it once or twice, so twice as many reads
        are waited for. (The file system must record access times, as
        Debian's default relatime does.)"""
        for _ in range(2 * ticks):
            os.utime(self.temperature_file)
            touched = os.stat(self.temperature_file).st_mtime_ns
            poll(lambda: os.stat(self.temperature_file).st_atime_ns > touched, 5, what, interval=0.01)

    def let_ticks_pass(self, ticks, interval_ms):
        """Where a tick leaves no trace outside the program (its read fails
        before the temperature file), the time that many ticks take at the
        interval, stretched by patience(): on a busy machine too they have
        had their chance when it returns."""
        time.sleep(ticks * interval_ms / 1000 * patience())

    def write_hive(self, **changes):
        unknown = set(changes) - set(DEFAULT_SETTINGS)
        check(not unknown, f"no such setting: {sorted(unknown)}")
        settings = dict(DEFAULT_SETTINGS)
        settings.update(changes)
        os.makedirs(os.path.dirname(self.hive_file), exist_ok=True)
        with open(self.hive_file, "w", newline="") as f:
            f.write(hive_text(settings))

    def read_hive(self):
        with open(self.hive_file, "rb") as f:
            return parse_hive(f.read().decode("latin-1"))

    def clear_power_calls(self):
        try:
            os.remove(self.power_record)
        except FileNotFoundError:
            pass

    def power_calls(self):
        """The requests the fake logind has recorded so far; a line it is
        still writing is not one yet."""
        try:
            with open(self.power_record) as f:
                text = f.read()
        except FileNotFoundError:
            return []
        return [json.loads(line) for line in text.split("\n")[:-1] if line.strip()]

    # --- the program ----------------------------------------------------------

    def start_app(self, env=None, wait_for_tray=True, argv=None):
        """Starts the program: the binary, or the command given (as a launcher
        would run it)."""
        check(self.app is None or self.app.poll() is not None, "the program is already running")
        self.app_runs += 1
        self.app_stderr = os.path.join(self.artifacts, f"calidor-{self.app_runs}.stderr")
        self.app_stderr_files.append(self.app_stderr)
        run_env = dict(self.env)
        run_env.update(env or {})
        self.app = self._spawn("calidor", argv or [self.binary], env=run_env, stderr=open(self.app_stderr, "w"))
        self.started_at = time.monotonic()
        if wait_for_tray and self.want_tray:
            self.wait_tray_icon()
        return self.app

    def wait_exit(self, timeout=10):
        timeout *= patience()
        try:
            return self.app.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout:g} s")

    def app_stderr_text(self):
        with open(self.app_stderr) as f:
            return f.read()

    def check_stderr(self, expected=()):
        """Every line the program's starts in this session wrote on stderr
        (start_app's, and those of any file a test added to
        app_stderr_files) matches one of NORMAL_STDERR or of expected."""
        patterns = [re.compile(p) for p in (*NORMAL_STDERR, *expected)]
        for path in self.app_stderr_files:
            with open(path) as f:
                for line in f.read().splitlines():
                    check(any(p.fullmatch(line) for p in patterns),
                          f"the program said on stderr {line!r}, which no test expects ({os.path.basename(path)})")

    # --- X windows --------------------------------------------------------------

    def x(self, *argv, ok=True, timeout=30):
        # A tool that waits for an event (xdotool's --sync) could wait forever.
        try:
            result = subprocess.run(list(argv), env=self.env, capture_output=True, text=True,
                                    timeout=timeout * patience())
        except subprocess.TimeoutExpired:
            raise Failure(f"{' '.join(argv)} did not finish within {timeout * patience():g} s")
        if ok and result.returncode != 0:
            raise Failure(f"{' '.join(argv)} failed: {result.stderr.strip()}")
        return result

    def tree(self):
        """Every window as (depth, id, name, classes, abs_x, abs_y, width, height)."""
        # A window that goes away while xwininfo walks the tree makes it fail:
        # the walk is taken again.
        for attempt in range(10):
            result = self.x("xwininfo", "-tree", "-root", ok=attempt == 9)
            if result.returncode == 0:
                break
            time.sleep(0.05)
        out = result.stdout
        windows = []
        pattern = re.compile(r'^(\s*)(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((.*?)\)\s+(\d+)x(\d+)'
                             r'\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)')
        for line in out.splitlines():
            m = pattern.match(line)
            if m:
                classes = re.findall(r'"([^"]*)"', m.group(4))
                windows.append((len(m.group(1)), m.group(2), m.group(3) or "", classes, int(m.group(9)),
                                int(m.group(10)), int(m.group(5)), int(m.group(6))))
        return windows

    def tray_panel(self):
        for w in self.tree():
            if w[2] == "panel" and "trayer" in w[3]:
                return w
        return None

    def tray_icon(self):
        """The program's icon docked in trayer's panel, or None."""
        windows = self.tree()
        for i, w in enumerate(windows):
            if w[2] == "panel" and "trayer" in w[3]:
                for inner in windows[i + 1:]:
                    if inner[0] <= w[0]:
                        break
                    if any(c.lower() == "calidor" for c in inner[3]) and inner[6] >= 8:
                        return Window(inner[1], inner[4], inner[5], inner[6], inner[7], True)
        return None

    def wait_tray_icon(self, timeout=10):
        return poll(self.tray_icon, timeout, "the tray icon to dock in trayer")

    def window(self, wid):
        """The window as the X server has it now, or None when it is gone:
        one question, so the answer never mixes two moments."""
        result = self.x("xwininfo", "-id", wid, ok=False)
        out = result.stdout
        # A window destroyed while xwininfo asks about it leaves an error and
        # maybe a part of the answer.
        labels = ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height", "Map State")
        found = [re.search(label + r":\s+(\S+)", out) for label in labels]
        if result.returncode != 0 or not all(found):
            return None
        x, y, width, height = (int(m.group(1)) for m in found[:4])
        return Window(wid, x, y, width, height, found[4].group(1) == "IsViewable", "Override Redirect State: yes" in out)

    def window_closed(self, wid):
        """True once the window is gone or unmapped."""
        w = self.window(wid)
        return w is None or not w.viewable

    def app_windows(self, visible=True):
        """The program's top-level windows (found by their _NET_WM_PID)."""
        argv = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--pid", str(self.app.pid)]
        ids = [f"0x{int(line):x}" for line in self.x(*argv, ok=False).stdout.split()]
        return [w for w in (self.window(i) for i in ids) if w]

    def monitor_window(self, visible=True):
        return next((w for w in self.app_windows(visible) if is_monitor_window(w)), None)

    def named_window(self, title):
        ids = self.x("xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$", ok=False).stdout.split()
        windows = [self.window(f"0x{int(i):x}") for i in ids]
        return next((w for w in windows if w and w.viewable), None)

    def popup_menu(self):
        """The tray menu: the program's visible pop-up window of a menu's size."""
        for w in self.app_windows():
            if w.popup and w.width > 40 and w.height > 60:
                return w
        return None

    # --- input --------------------------------------------------------------------

    def move_pointer(self, x, y):
        # --sync waits for a motion event, which a move to where the pointer
        # already is never makes.
        here = self.x("xdotool", "getmouselocation", "--shell").stdout
        if f"X={x}\nY={y}\n" not in here:
            self.x("xdotool", "mousemove", "--sync", str(x), str(y))

    def click(self, x, y, button=1, repeat=1):
        # Arrive from beside the spot, as a hand does: a window created under a
        # resting pointer has seen no pointer motion yet.
        self.move_pointer(x + 1, y)
        self.move_pointer(x, y)
        self.x("xdotool", "click", "--repeat", str(repeat), "--delay", "60", str(button))
        self.last_click = time.monotonic()

    def double_click_icon(self):
        icon = self.wait_tray_icon()
        self.click(icon.x + icon.width // 2, icon.y + icon.height // 2, repeat=2)

    def open_tray_menu(self):
        """Opens the tray menu and returns it once it is painted, so that it
        has its keyboard grab; menu_answer then tells how soon its window came."""
        icon = self.wait_tray_icon()
        # A press within the double-click time of the last click on the icon is
        # taken as a double click, which opens no menu: let that time pass, and
        # press once more if a slow build still let the menu miss the first.
        for attempt in range(2):
            time.sleep(max(0.0, self.last_click + DOUBLE_CLICK_TIME - time.monotonic()))
            self.click(icon.x + icon.width // 2, icon.y + icon.height // 2, button=3)
            try:
                menu = poll(self.popup_menu, 5 + 5 * attempt, "the tray menu")
            except Failure:
                if attempt:
                    raise
                continue
            self.menu_answer = time.monotonic() - self.last_click
            self.settled_screenshot("tray-menu-latest", menu, what="the tray menu to be painted")
            return menu

    def choose(self, item_from_bottom):
        """Chooses a tray menu item by keyboard: 1 is Exit, 2 About, 3 Setting,
        4 Close (Open when the window is hidden): the last three are always
        enabled, so counting from the bottom never depends on the first two."""
        menu = self.open_tray_menu()
        self.key(*(["Up"] * item_from_bottom), "Return")
        poll(lambda: self.window_closed(menu.id), 5, "the menu to close")

    def key(self, *keys):
        self.x("xdotool", "key", "--delay", "40", *keys)

    def drag(self, x, y, to_x, to_y, steps=8):
        self.move_pointer(x, y)
        self.x("xdotool", "mousedown", "1")
        for i in range(1, steps + 1):
            # The pointer cannot leave the screen; --sync would wait for it forever.
            step_x, step_y = max(0, x + (to_x - x) * i // steps), max(0, y + (to_y - y) * i // steps)
            self.move_pointer(step_x, step_y)
            time.sleep(0.02)
        self.x("xdotool", "mouseup", "1")

    # --- pictures ------------------------------------------------------------------

    def screenshot(self, name, window=None, margin=0):
        """Saves what the window (or the whole screen) shows now as
        <artifacts>/<name>.png; its pixels are kept for differing_pixels."""
        return self.save_picture(name, self.grab(window, margin))

    def save_picture(self, name, shot):
        path = os.path.join(self.artifacts, name + ".png")
        with open(path, "wb") as f:
            f.write(png(*shot))
        self.pixels[path] = shot
        return path

    def differing_pixels(self, a, b):
        if a in self.pixels and b in self.pixels:
            return differing(self.pixels[a], self.pixels[b])
        result = self.x("compare", "-metric", "AE", a, b, "null:", ok=False)
        try:
            return int(float(result.stderr.split()[0]))
        except (IndexError, ValueError):
            raise Failure(f"compare could not compare {a} and {b}: {result.stderr.strip()}")

    def grab(self, window=None, margin=0):
        """What the window shows now, as (width, height, RGB bytes): one
        import, compared here rather than by more tools."""
        self.shots += 1
        path = os.path.join(self.tmp, f"shot-{self.shots}.ppm")
        argv = ["import", "-window", "root"]
        if window:
            argv += ["-crop", f"{window.width + 2 * margin}x{window.height + 2 * margin}"
                              f"+{window.x - margin}+{window.y - margin}", "+repage"]
        self.x(*argv, "-depth", "8", path)
        with open(path, "rb") as f:
            data = f.read()
        os.remove(path)
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
        check(header is not None, f"import wrote no 8-bit PPM: {data[:20]!r}")
        width, height = int(header.group(1)), int(header.group(2))
        pixels = data[header.end():]
        check(len(pixels) == width * height * 3, f"import wrote {len(pixels)} bytes for {width}x{height}")
        return width, height, pixels

    def settled_screenshot(self, name, window=None, unlike=(), min_pixels=20, timeout=10, what=None):
        """A screenshot once the picture has stopped changing: two shots in a
        row alike and more than one colour (a window not painted yet is
        flat). With unlike, it must also differ from each of those pictures
        by more than min_pixels pixels: a change that a slow machine paints
        late is waited for, not missed."""
        previous = [None]

        def unlike_all(shot):
            candidate = None
            for other in unlike:
                if other in self.pixels:
                    count = differing(self.pixels[other], shot)
                else:  # a picture taken otherwise: compare reads it
                    if candidate is None:
                        candidate = os.path.join(self.tmp, f"candidate-{self.shots}.png")
                        with open(candidate, "wb") as f:
                            f.write(png(*shot))
                    count = self.differing_pixels(other, candidate)
                if count <= min_pixels:
                    return False
            return True

        def probe():
            shot = self.grab(window)
            before, previous[0] = previous[0], shot
            flat = shot[2] == shot[2][:3] * (shot[0] * shot[1])
            if before is None or before != shot or flat or not unlike_all(shot):
                return None
            return shot

        return self.save_picture(name, poll(probe, timeout, what or f"the picture {name} to settle", interval=0.1))

    def icon_picture(self, name, unlike=(), what=None):
        """The tray icon's picture, once it has settled."""
        return self.settled_screenshot(name, self.wait_tray_icon(), unlike=unlike, what=what)

    # --- sound ------------------------------------------------------------------------

    def start_recording(self):
        """Records what reaches the null sink, as 44.1 kHz mono."""
        self.recording = os.path.join(self.tmp, f"recording-{time.monotonic_ns()}.raw")
        self.recorder = self._spawn("parec", ["parec", "-d", "null.monitor", "--format=s16le", "--rate=44100",
                                              "--channels=1", "--raw", "--latency-msec=20"],
                                    stdout=open(self.recording, "wb"))

    def recorded(self):
        """The samples recorded so far (while parec still writes: whole samples only)."""
        with open(self.recording, "rb") as f:
            data = f.read()
        return list(struct.unpack(f"<{len(data) // 2}h", data[: len(data) // 2 * 2]))

    def stop_recording(self):
        """The samples recorded since start_recording."""
        self._stop_process(self.recorder)
        return self.recorded()


def run(main):
    """Runs a test's main(binary, artifacts_dir) and turns a Failure into exit 1."""
    if len(sys.argv) < 3:
        print(f"usage: {sys.argv[0]} CALIDOR_BINARY ARTIFACTS_DIR", file=sys.stderr)
        sys.exit(2)
    enter_private_network()
    try:
        check_default_settings()
        main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    except Failure as e:
        print(f"FAILED: {e}", file=sys.stderr)
        sys.exit(1)
