#!/usr/bin/env python3
"""The clock shows its text whole, in the user's time format, in the real program under
a real X server: a 12-hour clock with its marker, a Japanese, Chinese or Korean clock
with its units, a 24-hour clock with a two-digit hour and one without seconds. The time
is one line; every stroke of it lies inside the inner frame, and the window holds the
frames; where the text fits the designed place, the window has its designed size. The
clock runs where it is a quarter past one in the afternoon, so the hour has two digits
in a 24-hour clock and the 12-hour one says PM.

Usage: clock_text_whole.py PROGRAM VARIANT [SHOT.png]
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clock_formats_ring import local_time_env  # noqa: E402
from xsession import check, end_with_escape, launch, make_home, run_scenario, write_time_files  # noqa: E402

# The locale's source, for a format of the test's own its time format, and whether the
# text fits the designed place in the fonts here.
VARIANTS = {
    "twelve-hour": ("en_US", None, False),
    "japanese": ("ja_JP", None, False),
    "chinese": ("zh_CN", None, False),
    "korean": ("ko_KR", None, False),
    "two-digit-hour": ("de_DE", None, True),
    "no-seconds": ("en_US", "%H:%M", True),
}
LOCAL_HOUR = 13
DESIGNED = (185, 65)
# The frames' designed places: the inner one 8 px in from the outer one's left and top,
# 8 px from its right and 7 px from its bottom; each is two lines of one pixel.
INNER_LEFT, INNER_TOP, INNER_RIGHT, INNER_BOTTOM = 8, 8, 8, 7


def window_pixels(session, window):
    """(width, height, rows of (r, g, b)) of the window as the X server shows it."""
    data = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], env=session.env(),
                          capture_output=True, check=True, timeout=20).stdout
    fields, rest = [], data
    while len(fields) < 4:
        rest = rest.lstrip()
        if rest.startswith(b"#"):
            rest = rest.split(b"\n", 1)[1]
            continue
        token, rest = rest.split(None, 1) if len(fields) < 3 else (rest.split(b"\n", 1)[0], b"")
        fields.append(token)
    width, height, depth = int(fields[1]), int(fields[2]), int(fields[3])
    check(depth == 255, f"8-bit pixels ({depth})")
    body = data[-width * height * 3:]
    return width, height, [[tuple(body[(y * width + x) * 3:(y * width + x) * 3 + 3])
                             for x in range(width)] for y in range(height)]


def is_ink(pixel):
    """The clock's dark blue (7, 24, 139), or mostly it, over the light blue window."""
    r, g, b = pixel
    return b - r > 85 and r + g + b < 500


def scenario(program, variant, shot):
    source, time_format, fits = VARIANTS[variant]

    def run(session, recorder, tmp):
        env, _ = local_time_env(session, tmp, source, time_format, LOCAL_HOUR)
        home, music = make_home(tmp)
        write_time_files(music, ("12", "0", "0"))
        app, window = launch(session, program, home, os.path.join(tmp, "program.log"), env=env)
        # The first ticks have set the text and sized the window.
        time.sleep(1.5)
        shown = subprocess.run(["date", "+%X"], env=env, capture_output=True, text=True).stdout.strip()
        left, top, width, height = session.geometry(window)
        print(f"measured: {variant}: the system shows {shown!r}; the clock window is {width}x{height}")
        if shot:
            session.screenshot(shot)
        w, h, rows = window_pixels(session, window)
        check((w, h) == (width, height), f"the window's picture is its size ({w}x{h})")
        ink = [(x, y) for y, row in enumerate(rows) for x, pixel in enumerate(row) if is_ink(pixel)]
        check(ink, "the clock shows its text")
        xs = [x for x, _ in ink]
        ys = [y for _, y in ink]
        box = (min(xs), min(ys), max(xs), max(ys))
        print(f"measured: {variant}: the text's strokes span x {box[0]}..{box[2]}, y {box[1]}..{box[3]}")
        check(width >= DESIGNED[0] and DESIGNED[1] <= height < DESIGNED[1] + 15,
              f"the time stands on one line: the window is {width}x{height}, at most a few "
              f"pixels taller than {DESIGNED[1]}")
        inside = (INNER_LEFT + 2, INNER_TOP + 2, width - INNER_RIGHT - 3, height - INNER_BOTTOM - 3)
        check(box[0] >= inside[0] and box[1] >= inside[1] and box[2] <= inside[2] and box[3] <= inside[3],
              f"every stroke of the time lies inside the inner frame ({box} within {inside})")
        # The label's right edge stands 51 px from the window's, as designed; a text cut
        # there would have strokes in its last columns.
        label_right = width - (DESIGNED[0] - 134)
        check(box[2] < label_right - 1, f"the time ends before the label's edge ({box[2]} < {label_right - 1})")
        if fits:
            check((width, height) == DESIGNED, f"the window keeps its designed size ({width}x{height})")
        end_with_escape(session, window, app)

    return run


if __name__ == "__main__":
    picture = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]), sys.argv[2], picture)))
