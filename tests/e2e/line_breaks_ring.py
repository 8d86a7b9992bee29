#!/usr/bin/env python3
"""Settings files written by `echo` or an editor end in a line break; the alarm still
rings on its second, with no box, and the files stay as the user wrote them.

Usage: line_breaks_ring.py PROGRAM MELODY.mp3
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (alarm_in_files, check, end_with_escape, launch, read_text,  # noqa: E402
                      rings_on_the_second, run_scenario, write_text)

ALLOWED_ONSET = 0.12
# As `echo` (LF), a Windows editor (CR LF) and a stray blank line leave them.
ENDINGS = {"00.txt": "\n", "01.txt": "\r\n", "02.txt": "\n\n", "Musica.txt": "\n"}


def scenario(program, melody):
    def run(session, recorder, tmp):
        home, music, alarm = alarm_in_files(tmp, melody, "Утро.mp3", 4)
        for name, ending in ENDINGS.items():
            path = os.path.join(music, name)
            write_text(path, read_text(path) + ending)
        before = {name: read_text(os.path.join(music, name)) for name in ENDINGS}

        app, window = launch(session, program, home, os.path.join(tmp, "program.log"))
        rings_on_the_second(session, recorder, app, alarm, ALLOWED_ONSET)
        end_with_escape(session, window, app)
        time.sleep(0.2)
        after = {name: read_text(os.path.join(music, name)) for name in ENDINGS}
        check(after == before, "the files stay as the user wrote them")

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))))
