#!/usr/bin/env python3
"""A melody chosen with «Готово!!!» in the last seconds before the alarm, after the player
got another one ready: the chosen one rings, once, and only a little later than a
prepared one.

Usage: late_confirm.py PROGRAM MELODY.mp3
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (check_onset, make_home, check, clock_texts, frequency, launch, loud_segments,  # noqa: E402
                      make_mp3, run_scenario, wait_until, write_text, write_time_files)
from dialog_sets_alarm import open_dialog, set_alarm  # noqa: E402


def scenario(program, melody):
    def run(session, recorder, tmp):
        home, music = make_home(tmp)
        # "a first.mp3" is the stored melody; "b chosen.mp3", a steady 440 Hz, is picked late.
        shutil.copy(melody, os.path.join(music, "a first.mp3"))
        make_mp3(os.path.join(music, "b chosen.mp3"), [(440.0, 2.0)])
        write_text(os.path.join(music, "Musica.txt"), os.path.join(music, "a first.mp3"))
        write_time_files(music, ("12", "0", "0"))

        app, clock = launch(session, program, home, os.path.join(tmp, "program.log"))
        open_dialog(session)
        # Typing and confirming take about two seconds: the time is complete, and the first
        # melody made ready, before «Готово!!!» picks the second one.
        alarm = int(time.time()) + 4
        confirmed_at = None
        set_alarm(session, clock_texts(alarm), 1)
        confirmed_at = time.time()
        check(confirmed_at < alarm, f"confirmed {alarm - confirmed_at:.1f} s before the alarm")
        wait_until(alarm + 2.5, app)
        check(not session.windows_named("Звонтик"), "no error box")

        values = recorder.values()
        segments = [s for s in loud_segments(values) if recorder.time_of(s[1]) > alarm - 1]
        check(len(segments) == 1, f"one stretch of sound ({len(segments)})")
        check_onset(recorder, segments[0][0], alarm, 0.2)
        heard = frequency(values, segments[0][0] + 4410)
        check(abs(heard - 440) < 20, f"the melody chosen last is the one heard ({heard:.0f} Hz)")

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))))
