#!/usr/bin/env python3
"""A user sets the alarm through the dialog, with the mouse and keyboard, and hears it ring.

Usage: dialog_sets_alarm.py PROGRAM MELODY.mp3
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (end_with_escape, make_home, check, clock_texts, launch, read_text,  # noqa: E402
                      rings_on_the_second, run_scenario, wait_for_window, write_time_files)

# Screen positions, as the windows place themselves (no window manager moves them).
CLOCK = (829 + 90, 119 + 30)
DIALOG = (326, 34)
HOUR_FIELD = (DIALOG[0] + 80 + 12, DIALOG[1] + 32 + 10)
LIST_ROW = [(DIALOG[0] + 16 + 40, DIALOG[1] + 96 + 2 + 13 * row + 6) for row in range(4)]
DONE_BUTTON = (DIALOG[0] + 128 + 37, DIALOG[1] + 168 + 12)
ALLOWED_ONSET = 0.5


def click(session, position, button=1):
    session.xdotool("mousemove", "--sync", str(position[0]), str(position[1]))
    session.xdotool("click", str(button))
    # What a click starts (a menu, the focus moving) shows nowhere xdotool can poll.
    time.sleep(0.15)


def open_dialog(session):
    click(session, CLOCK, button=3)
    session.xdotool("key", "Down", "Return")
    check(wait_for_window(session, "Побудка"), "the menu shows the alarm dialog")


def set_alarm(session, texts, row):
    """Types the hour, minute and second texts, picks the melody in `row` and confirms."""
    hh, mm, ss = texts
    click(session, HOUR_FIELD)
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", hh)
    session.xdotool("key", "Tab")
    session.xdotool("type", mm)
    session.xdotool("key", "Tab")
    session.xdotool("type", ss)
    click(session, LIST_ROW[row])
    click(session, DONE_BUTTON)
    deadline = time.time() + 5
    while session.windows_named("Побудка") and time.time() < deadline:
        time.sleep(0.05)


def scenario(program, melody):
    def run(session, recorder, tmp):
        home, music = make_home(tmp)
        wanted = os.path.join(music, "Утро с будильником.mp3")
        shutil.copy(melody, os.path.join(music, "a decoy.mp3"))
        shutil.copy(melody, wanted)
        write_time_files(music, ("12", "0", "0"))

        app, clock = launch(session, program, home, os.path.join(tmp, "program.log"))
        # The screen holds every designed place: nothing is moved.
        check(session.geometry(clock)[:2] == (829, 119), "the clock stands at its designed place")
        open_dialog(session)
        check(session.geometry(session.windows_named("Побудка")[0])[:2] == DIALOG,
              "the dialog stands at its designed place")
        alarm = int(time.time()) + 7
        hh, mm, ss = clock_texts(alarm)
        set_alarm(session, (hh, mm, ss), 1)

        check(not session.windows_named("Побудка"), "Готово!!! hides the dialog")
        saved = [read_text(os.path.join(music, n)) for n in ("00.txt", "01.txt", "02.txt")]
        check(saved == [hh, mm, ss], f"the typed time is saved as typed ({saved})")
        check(read_text(os.path.join(music, "Musica.txt")) == wanted, "the selected melody is saved")

        rings_on_the_second(session, recorder, app, alarm, ALLOWED_ONSET)
        end_with_escape(session, clock, app)

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))))
