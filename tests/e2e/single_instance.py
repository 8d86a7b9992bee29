#!/usr/bin/env python3
"""One clock per user's session: a second start, as from the menu while the login's clock
runs, brings the running clock's window to the front and ends, with no box and no second
window; the first rings its alarm once, not twice. A clock that was killed leaves no lock
that keeps the next start out.

Usage: single_instance.py PROGRAM MELODY.mp3
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (RATE, alarm_in_files, check, end_with_escape, launch, loud_segments,  # noqa: E402
                      need, run_scenario, wait_until)

CLOCK = "Часы с будильником"
# The clock's designed place; the cover lies over all of it.
COVER_GEOMETRY = "400x300+800+100"


def stacking(session):
    """The screen's top-level windows, topmost first, as the X server stacks them."""
    out = subprocess.run(["xwininfo", "-root", "-children"], env=session.env(),
                         capture_output=True, text=True, check=True, timeout=10).stdout
    return [line.split()[0] for line in out.splitlines() if line.strip().startswith("0x")]


def above(session, window, other):
    order = [int(w, 16) for w in stacking(session)]
    return order.index(int(window)) < order.index(int(other))


def start_second(session, program, home, log):
    """Starts the program again in the same session; returns its exit status and how long
    it ran."""
    started = time.time()
    with open(log, "a") as out:
        result = subprocess.run([program], cwd=home, env=session.env(LC_ALL="C.UTF-8"),
                                stdout=out, stderr=subprocess.STDOUT, timeout=30)
    return result.returncode, time.time() - started


def scenario(program, melody):
    def run(session, recorder, tmp):
        need("xwininfo", "xlogo")
        log = os.path.join(tmp, "program.log")
        home, music, alarm = alarm_in_files(tmp, melody, "Утро.mp3", 8)
        app, clock = launch(session, program, home, log)

        # Another program's window over the clock, as a browser covers it in the day.
        cover = subprocess.Popen(["xlogo", "-geometry", COVER_GEOMETRY], env=session.env())
        session.procs.append(cover)
        deadline = time.time() + 5
        covers = []
        while not covers and time.time() < deadline:
            covers = session.xdotool("search", "--onlyvisible", "--class", "xlogo")
            time.sleep(0.05)
        check(covers and above(session, covers[0], clock), "another window covers the clock")

        status, took = start_second(session, program, home, log)
        check(status == 0, f"the second start ends by itself, with status 0 ({status})")
        print(f"measured: the second start ended after {took * 1000:.0f} ms")
        check(len(session.windows_named(CLOCK)) == 1, "no second clock window is shown")
        check(not session.windows_named("Звонтик"), "no box")
        deadline = time.time() + 5
        while not above(session, clock, covers[0]) and time.time() < deadline:
            time.sleep(0.05)
        check(above(session, clock, covers[0]), "the running clock's window comes to the front")

        wait_until(alarm + 4, app)
        check(not session.windows_named("Звонтик"), "the alarm rings without a box")
        heard = [s for s in loud_segments(recorder.values()) if recorder.time_of(s[1]) > alarm - 1]
        print("heard (s after the second, s long):",
              [(round(recorder.time_of(f) - alarm, 3), round((l - f) / RATE, 3)) for f, l in heard])
        check(len(heard) == 1, f"the alarm is heard once ({len(heard)} stretches of sound)")
        # Two clocks ring the same melody together: twice as loud, or one after the other.
        peak = max(abs(v) for v in recorder.values()[heard[0][0]:heard[0][1]])
        check(peak < 0.75 * 32767, f"one melody's loudness, not two at once (peak {peak})")

        # Killed, the clock can't give its lock back: the next start takes it all the same.
        app.send_signal(signal.SIGKILL)
        app.wait()
        app, clock = launch(session, program, home, log)
        check(not session.windows_named("Звонтик"), "a start after a killed clock opens without a box")
        end_with_escape(session, clock, app)

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))))
