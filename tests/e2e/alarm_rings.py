#!/usr/bin/env python3
"""The built program rings at the alarm second, once, and Esc, or «Выход» in its menu,
ends it and the sound at once.

Usage: alarm_rings.py PROGRAM MELODY.mp3
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (RATE, alarm_in_files, check, check_onset, end_with_escape, frequency,  # noqa: E402
                      launch, loud_segments, run_scenario, wait_until)

# The sample melody: legato notes of 0.35 s (scripts/make-melody.py).
NOTE_SECONDS = 0.35
NOTES_HZ = [523.25, 659.25, 783.99, 1046.50, 783.99, 659.25, 523.25, 392.00]
ALLOWED_ONSET = 0.12
SETTINGS = ("Musica.txt", "00.txt", "01.txt", "02.txt")


def end_with_exit(session, window, app):
    """«Выход» in the clock's menu ends the program; returns when it was chosen."""
    left, top, width, height = session.geometry(window)
    # No --sync: the pointer may already rest there, and then no motion ever comes.
    session.xdotool("mousemove", str(left + width // 2), str(top + height // 2))
    time.sleep(0.1)
    session.xdotool("click", "3")
    time.sleep(0.3)
    session.xdotool("key", "Down", "Down", "Down", "Down")
    chosen = time.time()
    session.xdotool("key", "Return")
    check(app.wait(timeout=5) == 0, "«Выход» ends the program")
    return chosen


CLOSES = [("Esc", end_with_escape), ("«Выход»", end_with_exit)]


def scenario(program, melody):
    def run(session, recorder, tmp):
        for n, (what, close) in enumerate(CLOSES):
            ring_and_close(session, recorder, tmp, f"run{n}", program, melody, what, close)
    return run


def ring_and_close(session, recorder, tmp, folder, program, melody, what, close):
    home, music, alarm = alarm_in_files(os.path.join(tmp, folder), melody,
                                        "Утро с будильником.mp3", 4)
    before = {name: open(os.path.join(music, name), "rb").read() for name in SETTINGS}

    app, window = launch(session, program, home, os.path.join(tmp, "program.log"))
    wait_until(alarm + 1.5, app)
    check(not session.windows_named("Звонтик"), "no error box")

    values = recorder.values()
    segments = [s for s in loud_segments(values) if recorder.time_of(s[1]) > alarm - 1]
    check(segments, "the melody is heard")
    onset = check_onset(recorder, segments[0][0], alarm, ALLOWED_ONSET)

    # Played once from the start: the notes follow each other and nothing restarts.
    for k in range(3):
        at = segments[0][0] + int((k + 0.5) * NOTE_SECONDS * RATE)
        hz = frequency(values, at - int(0.02 * RATE))
        check(abs(hz - NOTES_HZ[k]) < NOTES_HZ[k] * 0.06,
              f"note {k + 1} at {NOTES_HZ[k]:.0f} Hz is heard in its place ({hz:.0f} Hz)")

    closed = close(session, window, app)
    time.sleep(0.8)

    values = recorder.values()
    segments = [s for s in loud_segments(values) if recorder.time_of(s[1]) > alarm - 1]
    check(len(segments) == 1, f"one stretch of sound ({len(segments)})")
    end = recorder.time_of(segments[0][1])
    melody_end = onset + NOTE_SECONDS * len(NOTES_HZ)
    check(end < closed + 0.2 and end < melody_end - 0.3,
          f"the sound stops with the program ({(end - closed) * 1000:.0f} ms after {what})")

    after = {name: open(os.path.join(music, name), "rb").read() for name in SETTINGS}
    check(after == before, "no settings file was changed")


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))))
