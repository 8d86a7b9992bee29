#!/usr/bin/env python3
"""Under a file-size limit (ulimit -f), «Готово!!!» shows "Stream write error" in a box
instead of the limit's signal ending the program; the settings files stay as they were.
With --hard-link, "Musica.txt" has a second name, so it is written in place: both names
keep the old text whole.

Usage: size_limit.py [--hard-link] PROGRAM MELODY.mp3 [SHOT.png]
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dialog_sets_alarm import DONE_BUTTON, click, open_dialog  # noqa: E402
from xsession import (check, check_ticking, dismiss_box, end_with_escape, launch, make_home,  # noqa: E402
                      need, read_text, run_scenario, wait_for_window, write_text,
                      write_time_files)

LIMIT = 8  # bytes: less than the melody's path


def scenario(program, melody, shot, hard_link):
    def run(session, recorder, tmp):
        need("prlimit")
        home, music = make_home(tmp)
        chosen = os.path.join(music, "zvontik.mp3")
        shutil.copy(melody, chosen)
        write_time_files(music, ("12", "0", "0"))
        write_text(os.path.join(music, "Musica.txt"), chosen)
        if hard_link:
            os.link(os.path.join(music, "Musica.txt"), os.path.join(music, "second name.txt"))
        before = {name: read_text(os.path.join(music, name)) for name in os.listdir(music)
                  if name.endswith(".txt")}

        app, clock = launch(session, program, home, os.path.join(tmp, "program.log"),
                            command=["prlimit", f"--fsize={LIMIT}", "--", program])
        open_dialog(session)
        click(session, DONE_BUTTON)
        boxes = wait_for_window(session, "Звонтик", timeout=5)
        check(app.poll() is None, "the program lives on past the size limit")
        check(len(boxes) == 1, "one error box says the write failed")
        if shot:
            session.screenshot(shot)
        check_ticking(session, clock, app)
        dismiss_box(session, boxes[0])
        check(session.windows_named("Побудка"), "the dialog stays open")
        after = {name: read_text(os.path.join(music, name)) for name in os.listdir(music)
                 if name.endswith(".txt")}
        check(after == before, "the settings files are as they were")
        check(sorted(os.listdir(music)) == sorted(list(before) + ["zvontik.mp3"]),
              "nothing is left half-written beside them")
        end_with_escape(session, clock, app)

    return run


if __name__ == "__main__":
    args = sys.argv[1:]
    linked = "--hard-link" in args
    if linked:
        args.remove("--hard-link")
    picture = os.path.abspath(args[2]) if len(args) > 2 else None
    sys.exit(run_scenario(scenario(os.path.abspath(args[0]), os.path.abspath(args[1]),
                                   picture, linked)))
