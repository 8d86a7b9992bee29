#!/usr/bin/env python3
"""A melody longer than the player's queue plays whole, once, from its first note to its
last; the alarm is due two seconds after the program starts, inside the time the player
prepares ahead.

Usage: long_melody.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (check_onset, children_of, make_home, check, clock_texts, frequency, launch,  # noqa: E402
                      loud_segments, make_mp3, run_scenario, thread_count, wait_until, write_text,
                      write_time_files, RATE)

# 12 s: a first note, a long middle one, a last note, each telling where it is.
NOTES = [(440.0, 1.0), (660.0, 10.0), (880.0, 1.0)]
LENGTH = sum(seconds for _, seconds in NOTES)


def scenario(program):
    def run(session, recorder, tmp):
        home, music = make_home(tmp)
        song = os.path.join(music, "долгая.mp3")
        make_mp3(song, NOTES)
        write_text(os.path.join(music, "Musica.txt"), song)
        alarm = int(time.time()) + 2
        if alarm - time.time() < 1.6:
            alarm += 1
        write_time_files(music, clock_texts(alarm))

        app, _ = launch(session, program, home, os.path.join(tmp, "program.log"))
        threads_before = thread_count(app.pid)
        wait_until(alarm + LENGTH / 2, app)
        threads_playing = thread_count(app.pid)
        check(len(children_of(app.pid)) == 1, "the melody plays in a player process of its own")
        wait_until(alarm + LENGTH + 1.5, app)
        threads_after = thread_count(app.pid)
        check(threads_before == threads_playing == threads_after,
              f"the clock itself holds no sound threads ({threads_before}, {threads_playing}, "
              f"{threads_after} threads)")
        check(not children_of(app.pid), "the player process has ended after the melody")
        check(not session.windows_named("Звонтик"), "no error box")

        values = recorder.values()
        segments = [s for s in loud_segments(values) if recorder.time_of(s[1]) > alarm - 1]
        check(len(segments) == 1, f"one stretch of sound ({len(segments)})")
        first, last = segments[0]
        check_onset(recorder, first, alarm, 0.12)
        length = (last - first) / RATE
        check(abs(length - LENGTH) < 0.1, f"it plays its full length ({length:.2f} s of {LENGTH:.0f})")
        for name, at, (hz, _) in (("first", first + RATE // 2, NOTES[0]),
                                  ("middle", first + int(6 * RATE), NOTES[1]),
                                  ("last", last - RATE // 2, NOTES[2])):
            heard = frequency(values, at)
            check(abs(heard - hz) < hz * 0.05, f"the {name} note is heard in its place ({heard:.0f} Hz)")

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]))))
