#!/usr/bin/env python3
"""Measures Zvontik against a bare Qt label clock, side by side, in one run.

Under its own Xvfb and PulseAudio null sink it starts both programs in turn, several
rounds, and prints medians and the ratio program/baseline for start-up to the first mapped
window, PSS after 10 s, idle CPU, threads and context switches; PSS, CPU and threads are
measured twice, before any alarm and again after three alarms, set through the dialog, have
rung (the baseline just idles on). Then the alarm's onset over a number of alarms, signed,
and the memory of the clock and of its player while a long melody plays. Optional rows for
xclock and GNOME Clocks when they are installed. A benchmark, not a test: it reports, it
never fails on a figure.

Usage: run.py BUILD_DIR [--rounds N] [--idle-seconds S] [--alarms N] [--soak-minutes M]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from xsession import (Recorder, Session, children_of, clock_texts, loud_segments,  # noqa: E402
                      thread_count, write_text, write_time_files)
from dialog_sets_alarm import open_dialog, set_alarm  # noqa: E402

MELODY = os.path.join(HERE, "..", "resources", "zvontik.mp3")


def pss_kb(pid):
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    """CPU time of all threads, from the scheduler's nanosecond counters."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9


def context_switches(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if "ctxt_switches" in line:
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass
    return total


def prepare_home(tmp, alarm=None):
    """A start folder whose Music folder holds the melody and an alarm (none near)."""
    home = tempfile.mkdtemp(dir=tmp)
    music = os.path.join(home, "Music")
    os.makedirs(music)
    song = os.path.join(music, "zvontik.mp3")
    shutil.copy(MELODY, song)
    write_text(os.path.join(music, "Musica.txt"), song)
    write_time_files(music, clock_texts(alarm) if alarm else ("12", "0", "0"))
    return home


class Run:
    """One program started through the map stopwatch."""

    def __init__(self, session, mapwatch, command, cwd):
        self.proc = subprocess.Popen([mapwatch, *command], cwd=cwd,
                                     env=session.env(LC_ALL="C.UTF-8"),
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        pid, ms = self.proc.stdout.readline().split()
        self.pid, self.startup_ms = int(pid), float(ms)

    def stop(self):
        try:
            os.kill(self.pid, 15)
        except ProcessLookupError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.kill(self.pid, 9)
            self.proc.wait()


def idle_figures(pid, idle_seconds):
    pss = pss_kb(pid) / 1024
    cpu0, ctx0, t0 = cpu_seconds(pid), context_switches(pid), time.time()
    time.sleep(idle_seconds)
    cpu1, ctx1, t1 = cpu_seconds(pid), context_switches(pid), time.time()
    return {"pss": pss, "cpu": 100 * (cpu1 - cpu0) / (t1 - t0), "ctx": (ctx1 - ctx0) / (t1 - t0),
            "threads": thread_count(pid)}


def ring_three_alarms(session, pid):
    """Three alarms set through the dialog, each rung to its end."""
    for _ in range(3):
        open_dialog(session)
        alarm = int(time.time()) + 6
        set_alarm(session, clock_texts(alarm), 0)
        while time.time() < alarm + 4.5 or children_of(pid):
            if time.time() > alarm + 20:
                raise SystemExit("the alarm's player did not end")
            time.sleep(0.1)


def measure(session, mapwatch, command, cwd, idle_seconds, alarms):
    run = Run(session, mapwatch, command, cwd)
    try:
        if alarms:
            # The dialog once shown keeps its window and glyphs: shown before the first
            # figures, so the second ones differ only by the alarms.
            time.sleep(2)
            open_dialog(session)
            set_alarm(session, clock_texts(time.time() - 3600), 0)
        time.sleep(10)
        before = idle_figures(run.pid, idle_seconds)
        if alarms:
            ring_three_alarms(session, run.pid)
        time.sleep(10)
        after = idle_figures(run.pid, idle_seconds)
        figures = {"startup": run.startup_ms}
        figures.update(before)
        figures.update({key + "_after": value for key, value in after.items()})
        return figures
    finally:
        run.stop()


def alarm_onsets(session, recorder, program, tmp, count):
    env = session.env(LC_ALL="C.UTF-8")
    onsets = []
    for _ in range(count):
        alarm = int(time.time()) + 5
        home = prepare_home(tmp, alarm)
        app = subprocess.Popen([program], cwd=home, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        start_index = recorder.index_at(alarm - 1)
        while time.time() < alarm + 1.0:
            time.sleep(0.05)
        app.terminate()
        app.wait(timeout=10)
        time.sleep(0.5)  # the sound ends; the next alarm starts in silence
        values = recorder.values()
        segments = [s for s in loud_segments(values[start_index:])]
        if segments:
            onsets.append(1000 * (recorder.time_of(start_index + segments[0][0]) - alarm))
        else:
            onsets.append(float("inf"))
    return onsets


def playing_pss(session, program, tmp, minutes=5):
    """PSS of the clock and of its player 20 s into playing a melody of `minutes` minutes."""
    home = prepare_home(tmp)
    song = os.path.join(home, "Music", "long.mp3")
    buffers = minutes * 60 * 44100 // 1024
    subprocess.run(["gst-launch-1.0", "-q", "audiotestsrc", "wave=sine", f"num-buffers={buffers}",
                    "samplesperbuffer=1024", "!", "audio/x-raw,rate=44100,channels=2", "!",
                    "lamemp3enc", "bitrate=128", "!", "filesink", f"location={song}"], check=True)
    write_text(os.path.join(home, "Music", "Musica.txt"), song)
    alarm = int(time.time()) + 5
    write_time_files(os.path.join(home, "Music"), clock_texts(alarm))
    app = subprocess.Popen([program], cwd=home, env=session.env(LC_ALL="C.UTF-8"),
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(max(0, alarm + 20 - time.time()))
        players = children_of(app.pid)
        return pss_kb(app.pid) / 1024, sum(pss_kb(p) for p in players) / 1024
    finally:
        app.terminate()
        app.wait(timeout=10)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the build folder (holds zvontik and the bench tools)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--idle-seconds", type=int, default=60)
    parser.add_argument("--alarms", type=int, default=10)
    parser.add_argument("--soak-minutes", type=int, default=0,
                        help="also check PSS after 1 minute against PSS after this many")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    program = os.path.join(build, "zvontik")
    baseline = os.path.join(build, "zvontik_baseline")
    mapwatch = os.path.join(build, "zvontik_mapwatch")
    for path in (program, baseline, mapwatch):
        if not os.path.exists(path):
            raise SystemExit(f"missing {path}: build first (scripts/bench.sh does)")

    contenders = [("zvontik", [program]), ("baseline", [baseline])]
    optional = [("xclock", ["xclock", "-update", "1"]), ("gnome-clocks", ["gnome-clocks"])]
    contenders += [(name, cmd) for name, cmd in optional if shutil.which(cmd[0])]

    with tempfile.TemporaryDirectory() as tmp:
        session = Session(tmp)
        try:
            results = {name: [] for name, _ in contenders}
            for r in range(args.rounds):
                order = contenders if r % 2 == 0 else contenders[1::-1] + contenders[2:]
                for name, command in order:
                    print(f"round {r + 1}/{args.rounds}: {name} ...", file=sys.stderr)
                    results[name].append(
                        measure(session, mapwatch, command, prepare_home(tmp), args.idle_seconds,
                                alarms=name == "zvontik"))

            recorder = Recorder(session)
            recorder.wait_for_data()
            print(f"alarms: {args.alarms} ...", file=sys.stderr)
            onsets = alarm_onsets(session, recorder, program, tmp, args.alarms)
            recorder.stop()
            print("PSS while playing a 5-minute melody ...", file=sys.stderr)
            playing = playing_pss(session, program, tmp)

            soak = None
            if args.soak_minutes:
                print(f"soak: {args.soak_minutes} min ...", file=sys.stderr)
                run = Run(session, mapwatch, [program], prepare_home(tmp))
                time.sleep(60)
                first = pss_kb(run.pid) / 1024
                time.sleep(60 * (args.soak_minutes - 1))
                soak = (first, pss_kb(run.pid) / 1024)
                run.stop()
        finally:
            session.close()

    report(results if args.rounds else None, onsets, playing, soak, args)


def report(results, onsets, playing, soak, args):
    if results:
        print_rounds(results, args)
    print_onsets(onsets)
    clock, player = playing
    print(f"\nPSS 20 s into a 5-minute melody: the clock {clock:.1f} MB, its player {player:.1f} MB")
    if soak:
        first, last = soak
        verdict = "within 1 MB ✓" if abs(last - first) <= 1 else f"missed by {abs(last - first) - 1:.1f} MB"
        print(f"\nPSS after 1 min {first:.1f} MB, after {args.soak_minutes} min {last:.1f} MB: {verdict}")


def print_rounds(results, args):
    def med(name, key):
        return statistics.median(r[key] for r in results[name])

    rows = [("start-up to window (ms)", "startup", "{:.0f}", 0.8),
            ("PSS after 10 s (MB)", "pss", "{:.1f}", 0.9),
            ("PSS after three alarms (MB)", "pss_after", "{:.1f}", 0.9),
            (f"CPU over {args.idle_seconds} s idle (% core)", "cpu", "{:.3f}", 1.0),
            (f"CPU over {args.idle_seconds} s idle after three alarms (% core)", "cpu_after", "{:.3f}", 1.0),
            ("threads", "threads", "{:.0f}", None),
            ("threads after three alarms", "threads_after", "{:.0f}", None),
            ("context switches per second", "ctx", "{:.1f}", None)]
    names = list(results)
    print(f"\nmedians of {args.rounds} rounds\n")
    print("| measure | " + " | ".join(names) + " | zvontik / baseline | target |")
    print("|---|" + "---|" * len(names) + "---|---|")
    for label, key, fmt, target in rows:
        values = [fmt.format(med(n, key)) for n in names]
        base = med("baseline", key)
        ratio = med("zvontik", key) / base if base else float("nan")
        if target is None:
            verdict = "-"
        elif ratio <= target:
            verdict = f"≤ {target} ✓"
        else:
            verdict = f"≤ {target}: missed by {ratio - target:.2f}"
        print(f"| {label} | " + " | ".join(values) + f" | {ratio:.2f} | {verdict} |")
    for key, label in (("pss", "PSS"), ("cpu", "CPU"), ("threads", "threads")):
        before, after = med("zvontik", key), med("zvontik", key + "_after")
        print(f"zvontik {label} after three alarms / before: {after / before:.2f}" if before else "")


def print_onsets(onsets):
    finite = [o for o in onsets if o != float("inf")]
    print(f"\nalarm onset over {len(onsets)} alarms (ms from the start of the alarm second; "
          "negative: before it)\n")
    print("| median | worst early | worst late | silent alarms | target |")
    print("|---|---|---|---|---|")
    median = statistics.median(finite) if finite else float("nan")
    early = min(finite, default=float("nan"))
    late = max(onsets) if onsets else float("nan")
    verdicts = ["median 0..+10 ✓" if 0 <= median <= 10 else f"median {median:+.1f}: missed",
                "every alarm −5..+20 ✓" if early >= -5 and late <= 20
                else f"every alarm −5..+20: missed ({early:+.1f}..{late:+.1f})"]
    print(f"| {median:+.1f} | {early:+.1f} | {late:+.1f} | {len(onsets) - len(finite)} | "
          f"{'; '.join(verdicts)} |")


if __name__ == "__main__":
    main()
