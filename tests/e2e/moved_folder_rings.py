#!/usr/bin/env python3
"""A folder moved after its melody was picked (a portable copy, say): Musica.txt names a
path that is gone, and the program finds the melody of that name in its own Music folder
and rings it on the second, with no box. The file keeps the old path.

Usage: moved_folder_rings.py PROGRAM MELODY.mp3
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (alarm_in_files, check, check_onset, end_with_escape, launch,  # noqa: E402
                      loud_segments, run_scenario, wait_until)

ALLOWED_ONSET = 0.12


def scenario(program, melody):
    def run(session, recorder, tmp):
        # Far enough ahead for the move and the start.
        home, music, alarm = alarm_in_files(tmp, melody, "Утро с будильником.mp3", 6)
        saved = open(os.path.join(music, "Musica.txt"), "rb").read()
        moved = os.path.join(tmp, "moved", "elsewhere")
        os.makedirs(os.path.dirname(moved))
        shutil.move(home, moved)
        check(not os.path.exists(saved.decode()), "the saved path names nothing now")

        app, window = launch(session, program, moved, os.path.join(tmp, "program.log"))
        wait_until(alarm + 1.5, app)
        check(not session.windows_named("Звонтик"), "no error box")
        segments = loud_segments(recorder.values())
        check(segments, "the melody in the moved folder is heard")
        check_onset(recorder, segments[0][0], alarm, ALLOWED_ONSET)
        end_with_escape(session, window, app)
        check(open(os.path.join(moved, "Music", "Musica.txt"), "rb").read() == saved,
              "Musica.txt keeps the path it had")

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))))
