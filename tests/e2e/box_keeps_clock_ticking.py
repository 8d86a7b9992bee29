#!/usr/bin/env python3
"""The clock keeps ticking while the alarm's error box is open.

With no melody chosen, the alarm second opens the box «Мелодия не выбрана…»; the clock
window behind it must go on showing the time.

Usage: box_keeps_clock_ticking.py PROGRAM MELODY.mp3
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (make_home, check, clock_texts, launch, need, run_scenario,  # noqa: E402
                      wait_until, window_image, write_text, write_time_files)


def scenario(program):
    def run(session, recorder, tmp):
        need("xwd")
        home, music = make_home(tmp)
        write_text(os.path.join(music, "Musica.txt"), "")
        alarm = int(time.time()) + 3
        write_time_files(music, clock_texts(alarm))

        app, clock = launch(session, program, home, os.path.join(tmp, "program.log"))
        wait_until(alarm + 0.6, app)
        check(session.windows_named("Звонтик"), "the no-melody box is open")

        images = []
        for _ in range(3):
            images.append(window_image(session, clock))
            wait_until(time.time() + 1.1, app)
        check(session.windows_named("Звонтик"), "the box is still open")
        check(len(set(images)) == 3, "the clock shows a new time every second behind the box")
        if os.environ.get("ZVONTIK_SCREENSHOT"):
            session.screenshot(os.environ["ZVONTIK_SCREENSHOT"])

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]))))
