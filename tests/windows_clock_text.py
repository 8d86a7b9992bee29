#!/usr/bin/env python3
"""The clock's text whole under Wine, where "Times New Roman" is drawn in Liberation Serif:
in the time formats a Windows user may set (a two-digit hour, a 12-hour clock with its
marker after or before the time, units such as 時分秒, no seconds), the real program
shows the time on one line, every stroke of it inside the inner frame, the window
holding the frames; where the text fits its designed place the window keeps its
designed size. A screenshot of each is left in SHOTS when given.

Usage: windows_clock_text.py PORTABLE_FOLDER QT_KIT [SHOTS_FOLDER]
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clock_text_whole import DESIGNED, is_ink, window_pixels  # noqa: E402
from windows_program import run_in_wine, start, stop  # noqa: E402
from xsession import check  # noqa: E402

# sTimeFormat, s1159, s2359, and whether the text surely fits the designed place.
FORMATS = [
    ("two-digit hour", "HH:mm:ss", "AM", "PM", False),
    ("12-hour, marker after", "hh:mm:ss tt", "AM", "PM", False),
    ("12-hour, marker first", "tt h:mm:ss", "오전", "오후", False),
    ("units", "H'時'mm'分'ss'秒'", "AM", "PM", False),
    ("without seconds", "HH:mm", "AM", "PM", True),
]


def set_format(prefix, pattern, am, pm):
    for name, value in (("sTimeFormat", pattern), ("s1159", am), ("s2359", pm)):
        result = prefix.run(["wine", "reg", "add", r"HKCU\Control Panel\International", "/v", name,
                             "/d", value, "/f"])
        check(result.returncode == 0, f"the registry takes {name} = {value!r}")


def main(portable, kit, shots):
    def scenario(session, recorder, prefix, tmp):
        folder = os.path.join(tmp, "portable")
        shutil.copytree(portable, folder)
        for what, pattern, am, pm, fits in FORMATS:
            set_format(prefix, pattern, am, pm)
            app, clock = start(prefix, os.path.join(folder, "zvontik.exe"), folder)
            time.sleep(2.0)
            if shots:
                session.screenshot(os.path.join(shots, what.replace(" ", "-").replace(",", "") + ".png"))
            # Without a window manager Wine's X window is the clock's client area.
            w, h, rows = window_pixels(session, clock)
            ink = [(x, y) for y, row in enumerate(rows) for x, pixel in enumerate(row) if is_ink(pixel)]
            check(ink, f"{what}: the clock shows its text")
            xs = [x for x, _ in ink]
            ys = [y for _, y in ink]
            box = (min(xs), min(ys), max(xs), max(ys))
            print(f"measured: {what} ({pattern}): the clock is {w}x{h}, its strokes span "
                  f"x {box[0]}..{box[2]}, y {box[1]}..{box[3]}")
            check(w >= DESIGNED[0] and DESIGNED[1] <= h < DESIGNED[1] + 15,
                  f"{what}: the time stands on one line ({w}x{h})")
            inside = (10, 10, w - 11, h - 10)
            check(box[0] >= inside[0] and box[1] >= inside[1] and box[2] <= inside[2] and box[3] <= inside[3],
                  f"{what}: every stroke lies inside the inner frame ({box} within {inside})")
            label_right = w - (DESIGNED[0] - 134)
            check(box[2] < label_right - 1,
                  f"{what}: the time ends before the label's edge ({box[2]} < {label_right - 1})")
            if fits:
                check((w, h) == DESIGNED, f"{what}: the window keeps its designed size ({w}x{h})")
            stop(prefix, app)

    return run_in_wine(kit, scenario)


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
                  os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None))
