#!/usr/bin/env python3
"""The real Windows program under Wine plays a 20-minute melody: the player's memory stays
flat from its first minute to its last, the melody is heard at both ends, and it ends with
no box.

The memory is the player process's share of anonymous memory (Pss_Anon): what a heap that
keeps what it no longer needs grows by. DLL pages shared with the clock and Wine's other
processes, which come and go or are dropped from the page cache, are left out.

The sound server and Wine run in a world whose clocks go SPEED times as fast (libfaketime,
one start shared by all of them), so the 20 minutes are heard in a third of the time: the
player looks, decodes and writes as often per melody second as ever, and the sink takes the
melody at its own pace, so what it keeps or leaks per second of melody is the same.

Usage: windows_long_melody.py PORTABLE_FOLDER QT_KIT [MINUTES]
"""
import ast
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from windows_program import CLOCK, real_time, run_in_wine, start, stop  # noqa: E402
from xsession import (RATE, Recorder, check, clock_texts, frequency, loud_segments,  # noqa: E402
                      make_mp3, wait_until, write_text, write_time_files)

# Ten notes of a second each, each its own pitch, over and over.
NOTES = [(330.0 + 40.0 * i, 1.0) for i in range(10)]
# What the player's memory may grow by from its first minute to its last: its heap
# settling, not a leak (the player once grew 2.8 MB a minute under Wine).
MARGIN_KB = 2048
# Every deadline of Wine's and of the program's is that much shorter in real time too: the
# clock's 5 s for a fresh player to answer, 1.7 s here, must still hold on two busy cores.
SPEED = 3


class FastWorld:
    """Programs started with `env` see clocks running SPEED times as fast from one shared
    start, held by a process that lives as long as this."""

    def __init__(self):
        # The library keeps the start in shared memory that its wrapper makes and removes,
        # named by the wrapper's pid: a killed faked process may have left that name taken
        # (pids come round again), and a wrapper started anew gets another.
        for _ in range(5):
            self.holder = subprocess.Popen(
                ["faketime", "-f", f"+0 x{SPEED}", sys.executable, "-c",
                 "import os, sys, time\n"
                 "print({k: v for k, v in os.environ.items() if k.startswith('FAKETIME') or k == 'LD_PRELOAD'})\n"
                 "print(time.time(), flush=True)\n"
                 "sys.stdin.read()\n"],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            said = self.holder.stdout.readline()
            if said.startswith("{"):
                break
            self.holder.wait(timeout=10)
        else:
            raise AssertionError("faketime started no process of a shared fast clock")
        self.env = ast.literal_eval(said)
        before = time.time()
        fake = float(self.holder.stdout.readline())
        real = (before + time.time()) / 2
        # fake = start + SPEED * (real - start)
        self.start = (SPEED * real - fake) / (SPEED - 1)

    def now(self):
        return self.start + SPEED * (time.time() - self.start)

    def real(self, fake):
        """The real moment at which the fast clocks show `fake`."""
        return self.start + (fake - self.start) / SPEED

    def close(self):
        self.holder.stdin.close()
        self.holder.wait(timeout=10)


def players(prefix):
    """The pids of this prefix's zvontik-player.exe processes."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read()
            with open(f"/proc/{entry}/environ", "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if (b"zvontik-player.exe" in command.lower()
                and b"WINEPREFIX=" + prefix.folder.encode() in environment):
            found.append(int(entry))
    return found


def memory_kb(pid):
    """The process's Pss_Anon in kB (its whole PSS on a kernel that doesn't tell it)."""
    with open(f"/proc/{pid}/smaps_rollup") as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    return int((fields.get("Pss_Anon") or fields["Pss"]).split()[0])


def heard_now(session, what, seconds=8.0):
    """A few seconds of the sink (of its fast clock): the melody sounds, one of its notes."""
    recorder = Recorder(session)
    try:
        recorder.wait_for_data()
        time.sleep(seconds / SPEED)
    finally:
        recorder.stop()
    values = recorder.values()
    segments = loud_segments(values)
    sounding = sum(last - first for first, last in segments) / RATE
    check(sounding >= seconds * 0.8, f"{what}: the melody is heard ({sounding:.1f} s of {seconds:.0f})")
    # Probed every quarter second; a probe that falls where one note meets the next hears
    # neither.
    probes = [frequency(values, at) for first, last in segments
              for at in range(first, last - RATE // 20, RATE // 4)]
    notes = [hz for hz in probes if any(abs(hz - note) < note * 0.05 for note, _ in NOTES)]
    check(len(notes) >= 0.8 * len(probes),
          f"{what}: its notes ({len(notes)} of {len(probes)} probes: {[round(hz) for hz in probes]})")


def main(portable, kit, minutes="20"):
    length = int(minutes) * 60

    def scenario(session, recorder, prefix, tmp):
        # The first recorder would hold all of it: a few seconds are heard at each end.
        recorder.stop()
        # The Wine prefix was made at the real pace; from here on its server, the sound
        # server and everything started goes fast.
        prefix.run(["wineserver", "-k"], timeout=30)
        world = FastWorld()
        os.environ.update(world.env)
        try:
            session.kill_pulse()
            session.restart_pulse()
            real_time(session)
            fast_scenario(session, prefix, tmp, world)
        finally:
            prefix.run(["wineserver", "-k"], timeout=30)
            for name in world.env:
                os.environ.pop(name, None)
            world.close()

    def fast_scenario(session, prefix, tmp, world):
        folder = os.path.join(tmp, "portable")
        shutil.copytree(portable, folder)
        music = os.path.join(folder, "Music")
        make_mp3(os.path.join(music, "long.mp3"), NOTES, repeat=length // len(NOTES))
        write_text(os.path.join(music, "Musica.txt"), "long.mp3")
        # Wine's own services start in the fast world first, so the clock comes up in a few
        # real seconds; its catch-up minute is 20 of them.
        prefix.run(["wine", "cmd", "/c", "exit"], timeout=120)
        alarm = int(world.now()) + 120
        write_time_files(music, clock_texts(alarm))
        # Wine's timeouts are fast too: on two busy cores the window may take a while.
        app, clock = start(prefix, os.path.join(folder, "zvontik.exe"), folder, timeout=90)
        check(world.now() < alarm - 8, f"the clock is up before its alarm ({alarm - world.now():.0f} s ahead)")
        wait_until(world.real(alarm + 60), app)
        pids = players(prefix)
        check(len(pids) == 1, f"the melody plays in a player process ({pids}; "
                              f"{len(session.windows_named('Звонтик'))} boxes)")
        player = pids[0]
        samples = []

        def sample(at):
            wait_until(world.real(alarm + at), app)
            check(player in players(prefix), f"the player still plays {at / 60:.1f} min in")
            samples.append((at, memory_kb(player)))

        sample(60)
        heard_now(session, "a minute in")
        for minute in range(2, length // 60):
            sample(minute * 60)
        heard_now(session, "near its end")
        sample(length - 5)
        print("measured: the player's Pss_Anon (min, kB):",
              [(round(at / 60, 1), kb) for at, kb in samples])
        (first_at, first), (last_at, last) = samples[0], samples[-1]
        growth = last - first
        print(f"measured: {growth} kB from minute {first_at / 60:.0f} to {last_at / 60:.1f}, "
              f"{growth * 60 / (last_at - first_at):.0f} kB a minute")
        check(growth <= MARGIN_KB,
              f"the player's memory stays flat ({growth} kB more at the end, allowed {MARGIN_KB})")

        # The melody's end: the player ends, and no box.
        deadline = time.time() + 30
        while player in players(prefix) and time.time() < deadline:
            wait_until(time.time() + 0.5, app)
        check(player not in players(prefix), "the player ends after the melody")
        check(not session.windows_named("Звонтик"), "no error box")
        check(session.windows_named(CLOCK), "the clock is still there")
        stop(prefix, app)

    return run_in_wine(kit, scenario)


if __name__ == "__main__":
    sys.exit(main(*(os.path.abspath(a) for a in sys.argv[1:3]), *sys.argv[3:4]))
