#!/usr/bin/env python3
"""A melody file that isn't audio: the sample melody beside the program rings instead, late
by a moment, with one box that says so; the program goes on, and the next alarm, set
through the dialog with a real melody, rings.

Usage: bad_melody.py PROGRAM MELODY.mp3
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (RATE, check_onset, end_with_escape, make_home, check, clock_texts, launch,  # noqa: E402
                      loud_segments, run_scenario, wait_for_window, wait_until, write_text,
                      write_time_files)

# The sample melody: eight notes of 0.35 s (scripts/make-melody.py).
SAMPLE_SECONDS = 2.8
from dialog_sets_alarm import open_dialog, set_alarm  # noqa: E402


def scenario(program, melody):
    def run(session, recorder, tmp):
        home, music = make_home(tmp)
        shutil.copy(melody, os.path.join(music, "a real one.mp3"))
        broken = os.path.join(music, "broken.mp3")
        write_text(broken, "These are not the notes you are looking for.\n")
        write_text(os.path.join(music, "Musica.txt"), broken)
        alarm = int(time.time()) + 4
        write_time_files(music, clock_texts(alarm))

        app, clock = launch(session, program, home, os.path.join(tmp, "program.log"))
        wait_until(alarm - 0.3, app)
        check(not session.windows_named("Звонтик"), "no box while the melody is prepared")
        boxes = wait_for_window(session, "Звонтик", timeout=5)
        shown = time.time() - alarm
        # The box comes once the sample sounds: a fresh player, after the failed one.
        check(len(boxes) == 1 and shown < 2.5, f"one box, once the sample sounds ({shown:.2f} s)")
        wait_until(alarm + 1 + SAMPLE_SECONDS + 1, app)
        check(len(session.windows_named("Звонтик")) == 1, "still one box")
        session.xdotool("windowfocus", "--sync", boxes[0])
        session.xdotool("key", "Return")
        deadline = time.time() + 3
        while session.windows_named("Звонтик") and time.time() < deadline:
            time.sleep(0.05)
        check(not session.windows_named("Звонтик"), "OK closes the box")
        segments = loud_segments(recorder.values())
        check(len(segments) == 1, f"the sample is heard, once ({len(segments)})")
        start = recorder.time_of(segments[0][0]) - alarm
        heard = (segments[0][1] - segments[0][0]) / RATE
        check(0 <= start < 2.0, f"the sample starts {start:.2f} s after the alarm second")
        check(abs(heard - SAMPLE_SECONDS) < 0.3, f"the sample is heard whole ({heard:.2f} s)")

        open_dialog(session)
        second_alarm = int(time.time()) + 7
        set_alarm(session, clock_texts(second_alarm), 0)
        check(not session.windows_named("Побудка"), "Готово!!! hides the dialog")
        wait_until(second_alarm + 1.5, app)
        check(not session.windows_named("Звонтик"), "no error box for the real melody")
        segments = loud_segments(recorder.values())
        check(len(segments) == 2, f"the next alarm rings, once ({len(segments) - 1})")
        check_onset(recorder, segments[1][0], second_alarm, 0.5)
        end_with_escape(session, clock, app)

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))))
