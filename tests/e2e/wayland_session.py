#!/usr/bin/env python3
"""On a Wayland desktop: the program runs natively under a headless Weston, its clock
window shows the ticking time, and the alarm rings.

Usage: wayland_session.py PROGRAM MELODY.mp3 [SHOT.png]
"""
import os
import shutil
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (alarm_in_files, check, check_onset, loud_segments, need,  # noqa: E402
                      run_scenario, wait_until, write_text)

SOCKET = "zvontik-wayland"
BACKGROUND = (176, 193, 238)  # the clock window's
DIGITS = (7, 24, 139)         # the clock text's
ALLOWED_ONSET = 0.12


def png_pixels(path):
    """The RGB pixels of an 8-bit RGB or RGBA PNG, as a list of rows of (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, chunks, width = 8, [], 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise AssertionError(f"unexpected PNG format {depth}/{colour}")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            chunks.append(body)
        pos += 12 + length
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, channels)])
        previous = line
    return rows


class Weston:
    """A headless Weston with its screenshooter, without a panel, in its own runtime."""

    def __init__(self, tmp):
        need("weston", "weston-screenshooter")
        self.runtime = os.path.join(tmp, "wayland")
        os.makedirs(self.runtime, mode=0o700)
        config = os.path.join(tmp, "weston.ini")
        write_text(config, "[core]\nidle-time=0\n[shell]\npanel-position=none\n"
                           "background-color=0xff000000\n")
        self.log = open(os.path.join(tmp, "weston.log"), "w")
        self.proc = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={SOCKET}",
             "--width=1280", "--height=800", "--debug", f"--config={config}"],
            env=self.env(), stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.time() + 10
        while not os.path.exists(os.path.join(self.runtime, SOCKET)):
            if time.time() > deadline or self.proc.poll() is not None:
                raise AssertionError("Weston did not start")
            time.sleep(0.05)

    def env(self, base=None):
        env = dict(base or os.environ)
        env.pop("DISPLAY", None)  # nothing may fall back to X
        env.update({"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": SOCKET})
        return env

    def screenshot(self, folder):
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["weston-screenshooter"], cwd=folder, env=self.env(), check=True,
                       timeout=10, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shots = [os.path.join(folder, name) for name in os.listdir(folder)]
        return max(shots, key=os.path.getmtime)

    def close(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        self.log.close()


def count_colour(rows, colour):
    return sum(1 for row in rows for pixel in row if pixel == colour)


def scenario(program, melody, shot):
    def run(session, recorder, tmp):
        weston = Weston(tmp)
        try:
            home, music, alarm = alarm_in_files(tmp, melody, "Утро.mp3", 6)

            env = weston.env(session.env(LC_ALL="C.UTF-8", QT_QPA_PLATFORM="wayland"))
            # The sound server stays the test session's: its socket is named in PULSE_SERVER.
            log = open(os.path.join(tmp, "program.log"), "w")
            app = subprocess.Popen([program], cwd=home, env=env, stdout=log, stderr=subprocess.STDOUT)
            session.apps.append(app)
            wait_until(time.time() + 2, app)

            first = weston.screenshot(os.path.join(tmp, "shot1"))
            rows = png_pixels(first)
            check(count_colour(rows, BACKGROUND) > 5000, "the clock window shows on the Wayland desktop")
            check(count_colour(rows, DIGITS) > 100, "it shows the time")
            wait_until(time.time() + 1.1, app)
            second = weston.screenshot(os.path.join(tmp, "shot2"))
            check(png_pixels(second) != rows, "the clock goes on ticking")
            if shot:
                shutil.copy(second, shot)

            wait_until(alarm + 1.5, app)
            segments = loud_segments(recorder.values())
            check(segments, "the melody is heard")
            check_onset(recorder, segments[0][0], alarm, ALLOWED_ONSET)
            app.terminate()
            check(app.wait(timeout=5) is not None, "the program ends when told to")
        finally:
            weston.close()

    return run


if __name__ == "__main__":
    picture = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    sys.exit(run_scenario(scenario(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]),
                                   picture)))
