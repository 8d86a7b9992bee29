#!/usr/bin/env python3
"""A melody longer than its header says plays to its real end, with no box: two MP3s
joined, the first of 2 s with LAME's header, which counts only its own frames.

Usage: joined_melody.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (children_of, make_home, check, clock_texts, frequency, launch,  # noqa: E402
                      loud_segments, make_mp3, run_scenario, wait_until, write_text,
                      write_time_files, RATE)

HEAD = [(440.0, 2.0)]
# Past the header's 2 s and the 10 s the clock once allowed after it.
TAIL = [(660.0, 17.0), (880.0, 1.0)]
LENGTH = sum(seconds for _, seconds in HEAD + TAIL)


def scenario(program):
    def run(session, recorder, tmp):
        home, music = make_home(tmp)
        head = os.path.join(tmp, "head.mp3")
        tail = os.path.join(tmp, "tail.mp3")
        make_mp3(head, HEAD)
        make_mp3(tail, TAIL)
        song = os.path.join(music, "сшитая.mp3")
        with open(song, "wb") as out:
            for part in (head, tail):
                with open(part, "rb") as f:
                    out.write(f.read())
        write_text(os.path.join(music, "Musica.txt"), song)
        alarm = int(time.time()) + 2
        if alarm - time.time() < 1.6:
            alarm += 1
        write_time_files(music, clock_texts(alarm))

        app, _ = launch(session, program, home, os.path.join(tmp, "program.log"))
        wait_until(alarm + LENGTH + 1.5, app)
        check(not session.windows_named("Звонтик"), "no error box")
        check(not children_of(app.pid), "the player process has ended after the melody")

        values = recorder.values()
        segments = [s for s in loud_segments(values) if recorder.time_of(s[1]) > alarm - 1]
        check(segments, "the melody is heard")
        first, last = segments[0][0], segments[-1][1]
        heard = sum(b - a for a, b in segments) / RATE
        check(abs((last - first) / RATE - LENGTH) < 0.2 and heard > LENGTH - 0.3,
              f"it plays to its real end ({heard:.2f} s heard of {LENGTH:.0f}, over "
              f"{(last - first) / RATE:.2f} s)")
        for name, at, hz in (("first", first + RATE // 2, HEAD[0][0]),
                             ("joined", first + int(10 * RATE), TAIL[0][0]),
                             ("last", last - RATE // 2, TAIL[1][0])):
            got = frequency(values, at)
            check(abs(got - hz) < hz * 0.05, f"the {name} note is heard in its place ({got:.0f} Hz)")

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]))))
