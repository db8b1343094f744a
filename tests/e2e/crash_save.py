#!/usr/bin/python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Crash-safety of the settings save.

Starts the real program (offscreen) again and again on a hive, asks it to end
with SIGTERM, which saves the settings, and kills it with SIGKILL a random
0..20 ms later: while it may be in the middle of the save. After every kill the
hive must be exactly the old file or exactly the new one, never a mix or a
truncation. The old file differs from what the program writes (LF line ends, a
boolean stored as 2, a limit that changes every round), so both are told apart.

Then, when a small tmpfs can be mounted on the settings folder, a full disk
during the save must leave the old hive intact, with a message on stderr and
exit status 1.

Usage: crash_save.py CALIDOR_BINARY ARTIFACTS_DIR [ROUNDS]
"""
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from harness import DEFAULT_SETTINGS, Failure, check, hive_text, parse_hive, patience, poll, run

SIGTERM_BIT = 1 << (signal.SIGTERM - 1)


def old_hive(limit):
    settings = dict(DEFAULT_SETTINGS, CTempLimit=limit, AlwaysOnTop=2, IntervalTime=1000)
    return hive_text(settings).replace("\r\n", "\n").encode()


def catches_sigterm(pid):
    """True once the program has its SIGTERM handler: it is ready to save."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("SigCgt:"):
                    return int(line.split()[1], 16) & SIGTERM_BIT
    except FileNotFoundError:
        return False
    return False


class Runner:
    def __init__(self, binary, tmp):
        self.binary = binary
        self.config_home = os.path.join(tmp, "config")
        self.folder = os.path.join(self.config_home, "calidor")
        self.hive = os.path.join(self.folder, "user.reg")
        self.stderr_file = os.path.join(tmp, "calidor.stderr")
        os.makedirs(self.folder)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": tmp,
            "LANG": "C.UTF-8",
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_RUNTIME_DIR": tmp,
            "QT_QPA_PLATFORM": "offscreen",
            "CALIDOR_PORTS": "sim",
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={tmp}/no-session-bus",
            "DBUS_SYSTEM_BUS_ADDRESS": f"unix:path={tmp}/no-system-bus",
        }

    def start(self):
        with open(self.stderr_file, "wb") as stderr:
            process = subprocess.Popen([self.binary], env=self.env, stdout=subprocess.DEVNULL, stderr=stderr)
        try:
            poll(lambda: catches_sigterm(process.pid) or process.poll() is not None, 10, "the program to start")
        except Failure:
            process.kill()
            process.wait()
            raise
        check(process.poll() is None, f"the program ended at start: {self.stderr()[-500:]}")
        return process

    def stderr(self):
        with open(self.stderr_file, "rb") as f:
            return f.read().decode(errors="replace")

    def write_hive(self, content):
        with open(self.hive, "wb") as f:
            f.write(content)

    def read_hive(self):
        with open(self.hive, "rb") as f:
            return f.read()

    def leftovers(self):
        return [n for n in os.listdir(self.folder) if n != "user.reg"]


def kill_during_saves(runner, rounds, artifacts):
    # What a whole save writes for a given start: learned from one clean end.
    reference_limit = 77
    runner.write_hive(old_hive(reference_limit))
    p = runner.start()
    p.send_signal(signal.SIGTERM)
    check(p.wait(10 * patience()) == 0, f"SIGTERM ended the program with {p.returncode}")
    reference = runner.read_hive()
    saved = parse_hive(reference.decode("latin-1"))
    check(saved.get("CTempLimit") == reference_limit and saved.get("AlwaysOnTop") == 1,
          f"the clean save wrote unexpected values: {saved}")
    token = f'"CTempLimit"=dword:{reference_limit:08x}'.encode()
    check(reference.count(token) == 1, "the reference save does not hold the limit once")

    outcomes = {"old": 0, "new": 0}
    ended_before_kill = leftovers = 0
    for i in range(rounds):
        limit = random.choice([v for v in range(-55, 126) if v != reference_limit])
        old = old_hive(limit)
        new = reference.replace(token, f'"CTempLimit"=dword:{limit & 0xFFFFFFFF:08x}'.encode())
        runner.write_hive(old)
        p = runner.start()
        p.send_signal(signal.SIGTERM)
        time.sleep(random.uniform(0, 0.020))
        if p.poll() is not None:
            ended_before_kill += 1
        p.kill()
        p.wait()
        content = runner.read_hive()
        if content == old:
            outcomes["old"] += 1
        elif content == new:
            outcomes["new"] += 1
        else:
            with open(os.path.join(artifacts, "torn-hive.reg"), "wb") as f:
                f.write(content)
            raise Failure(f"round {i + 1}: the hive is neither the old nor the new file "
                          f"({len(content)} bytes; kept as {artifacts}/torn-hive.reg)")
        # A temporary file a kill left behind may stay; it must never be the hive.
        for name in runner.leftovers():
            leftovers += 1
            os.remove(os.path.join(runner.folder, name))
    print(f"crash-save: {rounds} runs, {rounds - ended_before_kill} killed during the save window "
          f"({ended_before_kill} had ended already); hive afterwards: old {outcomes['old']}, new {outcomes['new']}, "
          f"torn 0; temporary files left by kills: {leftovers}")


def full_disk(runner):
    if os.geteuid() != 0:
        print("crash-save: full disk: SKIPPED (mounting a tmpfs needs root)")
        return
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "calidor-full-disk", runner.folder],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        print(f"crash-save: full disk: SKIPPED (mount -t tmpfs failed here: {mounted.stderr.strip()})")
        return
    p = None
    try:
        old = old_hive(42)
        runner.write_hive(old)
        p = runner.start()
        # Fill every free block after the start, so the program itself started normally.
        with open(os.path.join(runner.folder, "filler"), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 4096)
            except OSError:
                pass
        p.send_signal(signal.SIGTERM)
        code = p.wait(10 * patience())
        stderr = runner.stderr().strip()
        check(runner.read_hive() == old, "a save on a full disk changed the old hive")
        check(code == 1, f"a failed save at SIGTERM ended with {code}, not 1")
        check(stderr != "", "a failed save at SIGTERM said nothing on stderr")
        print(f"crash-save: full disk: old hive intact, exit 1, stderr: {stderr.splitlines()[-1]}")
    finally:
        if p and p.poll() is None:
            p.kill()
            p.wait()
        subprocess.run(["umount", runner.folder])


def main(binary, artifacts_dir):
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 120
    artifacts = os.path.join(artifacts_dir, "crash-save")
    os.makedirs(artifacts, exist_ok=True)
    tmp = tempfile.mkdtemp(prefix="calidor-crash-save-")
    try:
        runner = Runner(binary, tmp)
        kill_during_saves(runner, rounds, artifacts)
        full_disk(runner)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    run(main)
