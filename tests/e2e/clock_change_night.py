#!/usr/bin/env python3
"""The nights the clocks change, in Berlin, under libfaketime.

Spring (28 March 2027, 01:59:59 is followed by 03:00:00): the user types «2», «30» and
leaves the seconds at «0»; «Готово!!!» saves "2", "30", "00", and the alarm rings at the
jump past 02:30, on its second. Autumn (31 October 2027, 02:00 to 02:59:59 shown twice):
started in the second showing, an alarm at 02:59:55 doesn't ring again.

Usage: clock_change_night.py PROGRAM MELODY.mp3 FAKETIME_LIBRARY
"""
import calendar
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (check, end_with_escape, launch, loud_segments, make_home, read_text,  # noqa: E402
                      rings_on_the_second, run_scenario, wait_until, write_text, write_time_files)
from dialog_sets_alarm import open_dialog, set_alarm  # noqa: E402


def utc(*fields):
    return calendar.timegm(time.struct_time(fields + (0, 0, 0)))


def faked(session, library, moment):
    """The program's environment with its wall clock starting at `moment` (UTC seconds)."""
    offset = round(moment - time.time())
    env = session.env(LC_ALL="C.UTF-8", TZ="Europe/Berlin",
                      LD_PRELOAD=library, FAKETIME=f"{offset:+d}",
                      FAKETIME_DONT_FAKE_MONOTONIC="1", FAKETIME_NO_CACHE="1")
    # Under AddressSanitizer the preloaded library comes before its runtime. In that order
    # LeakSanitizer's tracer crashes at exit one run in a few ("Tracer caught signal 11"),
    # with no leak found: leaks are looked for in the runs without libfaketime.
    if "ASAN_OPTIONS" in env:
        env["ASAN_OPTIONS"] += ":verify_asan_link_order=0:detect_leaks=0"
    return env, offset


def scenario(program, melody, library):
    def run(session, recorder, tmp):
        # Spring: the program's clock starts at 01:59:35 CET.
        home, music = make_home(os.path.join(tmp, "spring"))
        song = os.path.join(music, "a.mp3")
        shutil.copy(melody, song)
        write_time_files(music, ("12", "0", "0"))
        write_text(os.path.join(music, "Musica.txt"), song)
        jump = utc(2027, 3, 28, 1, 0, 0)
        env, offset = faked(session, library, jump - 25)
        app, clock = launch(session, program, home, os.path.join(tmp, "spring.log"), env=env)
        open_dialog(session)
        set_alarm(session, ("2", "30", "0"), 0)
        check(not session.windows_named("Побудка"), "Готово!!! hides the dialog")
        saved = [read_text(os.path.join(music, n)) for n in ("00.txt", "01.txt", "02.txt")]
        check(saved == ["2", "30", "00"], f"the seconds are saved with two digits ({saved})")
        check(time.time() + offset < jump - 3, "the alarm was set before the jump")
        # The jump, on the real clock the recording keeps.
        rings_on_the_second(session, recorder, app, jump - offset, 0.5)
        end_with_escape(session, clock, app)

        # Autumn: started at 02:59:45 CET, in the hour's second showing.
        heard = len(loud_segments(recorder.values()))
        home, music = make_home(os.path.join(tmp, "autumn"))
        shutil.copy(melody, song := os.path.join(music, "a.mp3"))
        write_time_files(music, ("02", "59", "55"))
        write_text(os.path.join(music, "Musica.txt"), song)
        second_showing = utc(2027, 10, 31, 1, 59, 45)
        env, offset = faked(session, library, second_showing)
        app, clock = launch(session, program, home, os.path.join(tmp, "autumn.log"), env=env)
        wait_until(second_showing + 10 + 2 - offset, app)
        check(not session.windows_named("Звонтик"), "no box")
        check(len(loud_segments(recorder.values())) == heard,
              "a time shown twice doesn't ring at its second showing")
        end_with_escape(session, clock, app)

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
                                   sys.argv[3])))
