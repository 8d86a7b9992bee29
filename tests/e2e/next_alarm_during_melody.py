#!/usr/bin/env python3
"""An alarm set while a melody plays rings on its own second, as the first did: its player
is prepared beside the melody, which ends at that second.

Usage: next_alarm_during_melody.py PROGRAM
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (check, check_onset, children_of, clock_texts, end_with_escape,  # noqa: E402
                      launch, loud_segments, make_home, make_mp3, run_scenario, wait_until,
                      write_text, write_time_files, RATE)
from dialog_sets_alarm import open_dialog, set_alarm  # noqa: E402

# A note, eight seconds of silence, a note: the next alarm falls in the silence, so its
# first note shows where it starts, and the first melody's last note must not be heard.
NOTES = [(440.0, 1.0), (0.0, 8.0), (660.0, 1.0)]
APART = 6


def scenario(program):
    def run(session, recorder, tmp):
        home, music = make_home(tmp)
        song = os.path.join(music, "a.mp3")
        make_mp3(song, NOTES)
        write_text(os.path.join(music, "Musica.txt"), song)
        first = int(time.time()) + 3
        write_time_files(music, clock_texts(first))
        app, clock = launch(session, program, home, os.path.join(tmp, "program.log"))

        wait_until(first + 1.2, app)
        open_dialog(session)
        second = first + APART
        set_alarm(session, clock_texts(second), 0)
        check(time.time() < second - 1.5, "the next alarm is set well ahead of its second")
        wait_until(second - 0.5, app)
        check(len(children_of(app.pid)) == 2, "the next alarm's player waits beside the melody")

        wait_until(second + 10.5, app)
        check(not session.windows_named("Звонтик"), "no error box")
        # The player ends with its melody; how long its process takes to go (a sanitizer's
        # leak check at exit, on two busy cores) is not the melody's.
        deadline = time.time() + 5
        while children_of(app.pid) and time.time() < deadline:
            time.sleep(0.05)
        check(not children_of(app.pid), "no player runs after the melody")
        values = recorder.values()
        segments = [s for s in loud_segments(values) if recorder.time_of(s[1]) > first - 1]
        heard = [(round(recorder.time_of(f) - first, 3), round((l - f) / RATE, 3))
                 for f, l in segments]
        print("heard, from the first alarm:", heard)
        check(len(segments) == 3, f"the first note, then the next melody's two ({len(segments)})")
        check_onset(recorder, segments[0][0], first, 0.12)
        check_onset(recorder, segments[1][0], second, 0.12)
        late = recorder.time_of(segments[2][0]) - second
        check(abs(late - 9.0) < 0.15, f"the next melody plays whole ({late:.2f} s to its last note)")
        end_with_escape(session, clock, app)

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]))))
