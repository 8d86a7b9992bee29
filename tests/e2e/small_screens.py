#!/usr/bin/env python3
"""On a small screen, and on a laptop screen scaled to 200 %, every window stands wholly on
the screen, and the clock answers its menu. With --shrink, the program starts on a
1280 x 800 screen at its designed places, and the screen then becomes 800 x 600 while it
runs (as when a monitor is unplugged): the clock moves onto what is left.

Usage: small_screens.py PROGRAM SCREEN [SCALE] [SHOT.png]
       small_screens.py PROGRAM --shrink [SHOT.png]
  SCREEN is the X screen's size (800x600, 1280x800); SCALE sets QT_SCALE_FACTOR.
"""
import subprocess
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (check, end_with_escape, launch, make_home, need, run_scenario,  # noqa: E402
                      wait_for_window, write_time_files)

# Captions, and the designed places and sizes in the program's own pixels.
CLOCK = ("Часы с будильником", (829, 119), (185, 65))
DIALOG = ("Побудка", (326, 34), (323, 207))
PROGRAM_INFO = ("О Программе", (345, 287), (300, 200))
AUTHOR = ("Об Авторе", (344, 285), (300, 200))
DONE_BUTTON = (128 + 37, 168 + 12)


def expected_place(designed, size, screen, scale):
    """The least move that puts the window wholly on the screen, as the program sees it."""
    logical = [s // scale for s in screen]
    return tuple(
        0 if length >= room else min(max(start, 0), room - length)
        for start, length, room in zip(designed, size, logical))


def check_on_screen(session, window, expected, screen, scale):
    caption, designed, size = expected
    left, top, width, height = session.geometry(window)
    check(left >= 0 and top >= 0 and left + width <= screen[0] and top + height <= screen[1],
          f"«{caption.strip()}» stands wholly on the {screen[0]}x{screen[1]} screen "
          f"({left},{top} {width}x{height})")
    place = expected_place(designed, size, screen, scale)
    check((left, top) == (place[0] * scale, place[1] * scale),
          f"«{caption.strip()}» moved as little as possible, to {place} "
          f"({'its designed place' if place == designed else f'not {designed}'})")
    return left, top


def menu(session, clock_window, keys):
    left, top, width, height = session.geometry(clock_window)
    # No --sync: the pointer may already rest there, and then no motion ever comes.
    session.xdotool("mousemove", str(left + width // 2), str(top + height // 2))
    time.sleep(0.1)
    session.xdotool("click", "3")
    time.sleep(0.3)
    session.xdotool("key", *keys, "Return")


def shrink_screen(session, clock, size):
    """Makes the X screen's one monitor `size` (RandR monitors, which Qt follows) and
    waits for the clock to move."""
    width, height = size
    subprocess.run(["xrandr", "--setmonitor", "small", f"{width}/200x{height}/150+0+0", "screen"],
                   env=session.env(), check=True, capture_output=True, timeout=10)
    deadline = time.time() + 5
    while time.time() < deadline:
        left, top, w, h = session.geometry(clock)
        if left + w <= width and top + h <= height:
            return
        time.sleep(0.05)


def scenario(program, first_screen, scale, shot, shrink_to=None):
    def run(session, recorder, tmp):
        screen = first_screen
        home, music = make_home(tmp)
        write_time_files(music, ("12", "0", "0"))
        env = session.env(LC_ALL="C.UTF-8")
        if scale != 1:
            env["QT_SCALE_FACTOR"] = str(scale)
        app, clock = launch(session, program, home, os.path.join(tmp, "program.log"), env=env)
        check_on_screen(session, clock, CLOCK, screen, scale)
        if shrink_to:
            need("xrandr")
            shrink_screen(session, clock, shrink_to)
            screen = shrink_to
            check_on_screen(session, clock, CLOCK, screen, scale)

        menu(session, clock, ["Down"])
        dialogs = wait_for_window(session, DIALOG[0])
        check(dialogs, "the menu shows the alarm dialog")
        left, top = check_on_screen(session, dialogs[0], DIALOG, screen, scale)
        session.xdotool("mousemove", "--sync", str(left + DONE_BUTTON[0] * scale),
                        str(top + DONE_BUTTON[1] * scale))
        session.xdotool("click", "1")
        deadline = time.time() + 5
        while session.windows_named(DIALOG[0]) and time.time() < deadline:
            time.sleep(0.05)
        check(not session.windows_named(DIALOG[0]), "«Готово!!!» can be reached and hides it")

        for keys, expected in ((["Down", "Down"], AUTHOR), (["Down", "Down", "Down"], PROGRAM_INFO)):
            menu(session, clock, keys)
            windows = wait_for_window(session, expected[0])
            check(windows, f"the menu shows «{expected[0].strip()}»")
            check_on_screen(session, windows[0], expected, screen, scale)
        if shot:
            session.screenshot(shot)
        end_with_escape(session, clock, app)

    return run


if __name__ == "__main__":
    if sys.argv[2] == "--shrink":
        picture = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
        sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]), (1280, 800), 1, picture,
                                       shrink_to=(800, 600))))
    size = tuple(int(n) for n in sys.argv[2].split("x"))
    factor = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    picture = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]), size, factor, picture),
                          screen=sys.argv[2]))
