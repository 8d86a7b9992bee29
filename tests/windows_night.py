#!/usr/bin/env python3
"""The real Windows program under Wine, for the night: its wake timer is armed a minute
before the next alarm second, with resume set, moved when the alarm is typed anew, set
for the next day once the alarm has rung and gone with the program; the system is kept
awake from the wake until the melody has ended, and all night while an alarm is set
where the power plan lets no timer wake the PC (Wine's powrprof reads no plan: so
here); with no alarm set nothing keeps it awake; and a second start ends, with no box
and no second window, while the first rings its alarm once.

The timer is read back by its name (wake_probe.exe, through NtQueryTimer), the power
plan's wake timers as the clock reads them (wake_probe.exe plan); the resume flag and
the execution state only Wine's own trace shows.

Usage: windows_night.py PORTABLE_FOLDER QT_KIT WAKE_PROBE.exe
"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from windows_program import CLOCK, listen, run_in_wine, set_alarm_by_keyboard  # noqa: E402
from xsession import (check, clock_texts, end_with_escape, wait_for_window, wait_until,  # noqa: E402
                      write_time_files)

WAKE_AHEAD = 60
# What a slow start of Wine on two busy cores may put between the reading and the arming.
SLACK_MS = 3000


def read_timer(prefix, probe):
    said = prefix.run(["wine", probe], timeout=60).stdout.strip()
    print("wake probe:", said)
    match = re.fullmatch(r"remaining (\d+) signalled ([01])", said)
    return (int(match.group(1)), match.group(2) == "1") if match else said


def check_armed(prefix, probe, wake, what):
    """The timer falls due at `wake` (epoch seconds), by what the system says remains."""
    before = time.time()
    timer = read_timer(prefix, probe)
    after = time.time()
    check(isinstance(timer, tuple), f"{what}: the clock holds its wake timer ({timer})")
    remaining, signalled = timer
    low, high = (wake - after) * 1000 - SLACK_MS, (wake - before) * 1000 + SLACK_MS
    check(not signalled and low <= remaining <= high,
          f"{what}: it falls due a minute before the alarm ({remaining} ms left, "
          f"{low:.0f}..{high:.0f} expected)")


def trace_lines(log, pattern):
    with open(log, errors="replace") as f:
        return [line.strip() for line in f if pattern in line]


# The execution states the clock asks for, as Wine traces them.
AWAKE = "(0x80000001,"  # ES_CONTINUOUS | ES_SYSTEM_REQUIRED
ASLEEP = "(0x80000000,"  # ES_CONTINUOUS


def timers_wake(prefix, probe):
    """Whether the power plan lets a timer wake the PC on the source in use."""
    said = prefix.run(["wine", probe, "plan"], timeout=60).stdout.strip()
    print("power plan:", said)
    values = dict(word.split("=", 1) for word in said.split()[1:])
    source = values.get("source")
    if source == "mains":
        return values.get("ac") == "1"
    if source == "battery":
        return values.get("dc") == "1"
    return values.get("ac") == "1" and values.get("dc") == "1"


def start_traced(session, prefix, folder, trace):
    """The clock started in `folder`, Wine tracing each NtSetTimer call with its resume
    flag, and the execution state the program asks for."""
    env = prefix.env()
    env["WINEDEBUG"] = "trace+sync,warn+ntdll"
    with open(trace, "w") as out:
        app = subprocess.Popen(["wine", os.path.join(folder, "zvontik.exe")], cwd=folder,
                               env=env, stdout=subprocess.DEVNULL, stderr=out)
    session.apps.append(app)
    windows = wait_for_window(session, CLOCK, timeout=30)
    check(windows, "the clock window is shown")
    return app, windows[0]


def main(portable, kit, probe):
    def scenario(session, recorder, prefix, tmp):
        folder = os.path.join(tmp, "portable")
        shutil.copytree(portable, folder)
        wake = timers_wake(prefix, probe)
        print("measured: the plan lets timers wake the PC" if wake else
              "measured: the plan lets no timer wake the PC (or it can't be read)")

        # The first values are no alarm: nothing keeps the system awake.
        write_time_files(os.path.join(folder, "Music"), ("12", "0", "0"))
        app, clock = start_traced(session, prefix, folder, os.path.join(tmp, "first-values.log"))
        time.sleep(2.0)
        states = trace_lines(os.path.join(tmp, "first-values.log"), "NtSetThreadExecutionState")
        check(not any(AWAKE in line for line in states),
              f"no alarm set: nothing keeps the system awake ({states})")
        end_with_escape(session, clock, app)

        far = int(time.time()) + 3 * 3600
        write_time_files(os.path.join(folder, "Music"), clock_texts(far))
        trace = os.path.join(tmp, "trace.log")
        app, clock = start_traced(session, prefix, folder, trace)
        time.sleep(1.0)
        check_armed(prefix, probe, far - WAKE_AHEAD, "the alarm from its files")
        sets = trace_lines(trace, "NtSetTimer")
        check(sets and all(",00000001,0x00000000," in line for line in sets),
              f"the wake timer is set with resume and no period ({sets})")
        states = trace_lines(trace, "NtSetThreadExecutionState")
        if wake:
            check(not any(AWAKE in line for line in states),
                  f"the timer wakes the PC: hours ahead nothing keeps it awake ({states})")
        else:
            check(states and AWAKE in states[-1],
                  f"no timer wakes the PC: an alarm set hours ahead keeps it awake ({states})")

        started = time.time()
        second = prefix.run(["wine", os.path.join(folder, "zvontik.exe")], timeout=60, cwd=folder)
        print(f"measured: the second start ended after {time.time() - started:.1f} s")
        check(second.returncode == 0, f"a second start ends by itself ({second.returncode})")
        check(len(session.windows_named(CLOCK)) == 1, "no second clock window is shown")
        check(not session.windows_named("Звонтик"), "and no box")

        # Typed anew, the timer moves with it. Far enough ahead for its wake to come
        # after the typing on a slow machine, near enough not to wait long for it.
        alarm = int(time.time()) + WAKE_AHEAD + 30
        set_alarm_by_keyboard(session, clock, clock_texts(alarm))
        check_armed(prefix, probe, alarm - WAKE_AHEAD, "an alarm typed in the dialog")
        # The fields move the alarm with each key, and a time half typed may fall within
        # the minute for a moment; once typed, nothing keeps the system awake before the
        # alarm's wake where the timer wakes it, and all along where none does.
        states = trace_lines(trace, "NtSetThreadExecutionState")
        if wake:
            check(not states or ASLEEP in states[-1],
                  f"before its wake nothing keeps the system awake ({states})")
        else:
            check(states and AWAKE in states[-1], f"still kept awake for the new time ({states})")
        wait_until(alarm - WAKE_AHEAD + 2, app)
        states = trace_lines(trace, "NtSetThreadExecutionState")
        check(states and AWAKE in states[-1], f"from its wake on the system is kept awake ({states})")

        wait_until(alarm + 5, app)
        check(not session.windows_named("Звонтик"), "the alarm rings without a box")
        listen(recorder, alarm, "the clock that was started first")
        check_armed(prefix, probe, alarm + 86400 - WAKE_AHEAD, "after the firing, the next day's alarm")
        states = trace_lines(trace, "NtSetThreadExecutionState")
        if wake:
            check(states and ASLEEP in states[-1], f"after the melody the system may sleep again ({states})")
        else:
            check(states and AWAKE in states[-1],
                  f"after the melody, with tomorrow's alarm set, it is still kept awake ({states})")

        end_with_escape(session, clock, app)
        timer = read_timer(prefix, probe)
        check(timer == "none", f"the wake timer is gone with the program ({timer})")
        states = trace_lines(trace, "NtSetThreadExecutionState")
        check(states and ASLEEP in states[-1], f"the program's end lets the system sleep ({states})")

    return run_in_wine(kit, scenario)


if __name__ == "__main__":
    sys.exit(main(*(os.path.abspath(a) for a in sys.argv[1:4])))
