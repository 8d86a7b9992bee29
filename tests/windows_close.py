#!/usr/bin/env python3
"""The real Windows program under Wine, ended while its melody plays, by Esc on the clock
window and by the menu's «Выход»: the sound stops at once (the player may take its time
to end, but not with the sound on), and the player process is gone soon after.

Usage: windows_close.py PORTABLE_FOLDER QT_KIT
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from windows_program import run_in_wine, start  # noqa: E402
from xsession import (RATE, check, clock_texts, loud_segments, make_mp3, write_text,  # noqa: E402
                      write_time_files)
from sound_faults import LONG_NOTES  # noqa: E402

# From the key sent to the last sample heard: the key's way to the clock, the player killed
# and what Wine's stream still holds (tens of ms), with room for two loaded cores. A clock
# that stops the melody only once its window is hidden is 2 s late here: Wine with no
# window manager waits that long for the hide.
STOP_BOUND = 0.5
# The player is killed with the sound; this leaves it its grace to end, and more.
GONE_BOUND = 5.0


def press_escape(session, clock):
    session.xdotool("windowfocus", "--sync", clock)
    sent = time.time()
    session.xdotool("key", "Escape")
    return sent


def choose_exit(session, clock):
    left, top, width, height = session.geometry(clock)
    # No --sync: the pointer may already rest there, and then no motion ever comes.
    session.xdotool("mousemove", str(left + width // 2), str(top + height // 2))
    time.sleep(0.2)
    session.xdotool("click", "3")
    time.sleep(0.5)
    session.xdotool("key", "Down", "Down", "Down")
    sent = time.time()
    session.xdotool("key", "Down", "Return")
    return sent


CASES = [("Esc on the clock window", press_escape), ("«Выход» in the menu", choose_exit)]


def players_running(prefix):
    """The player processes Wine runs in this prefix (another test's are not ours)."""
    found = []
    ours = f"WINEPREFIX={prefix.folder}".encode()
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                if b"zvontik-player.exe" not in cmdline.read():
                    continue
            with open(f"/proc/{pid}/environ", "rb") as environ:
                if ours in environ.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:  # gone meanwhile, or not ours to read
            continue
    return found


def main(portable, kit):
    def scenario(session, recorder, prefix, tmp):
        folder = os.path.join(tmp, "portable")
        shutil.copytree(portable, folder)
        music = os.path.join(folder, "Music")
        # 12 s: long enough to be still playing when any wait ends.
        make_mp3(os.path.join(music, "long.mp3"), LONG_NOTES)
        write_text(os.path.join(music, "Musica.txt"), "long.mp3")
        results = []
        for what, close in CASES:
            # Far enough ahead for a slow start of Wine to leave the player its seconds ahead.
            alarm = int(time.time()) + 10
            write_time_files(music, clock_texts(alarm))
            app, clock = start(prefix, os.path.join(folder, "zvontik.exe"), folder)
            ahead = alarm - time.time()
            print(f"measured: {what}: the clock is up {ahead:.1f} s before the alarm")
            check(ahead > 1, f"{what}: the clock is up before the alarm")
            deadline = time.time() + 20
            playing = False
            while not playing and time.time() < deadline:
                time.sleep(0.1)
                since = recorder.index_at(alarm - 1)
                heard = loud_segments(recorder.values()[since:])
                playing = bool(heard) and len(recorder.values()) - since - heard[0][0] > 0.5 * RATE
            pieces = [(round(recorder.time_of(since + a) - alarm, 2), round((b - a) / RATE, 2))
                      for a, b in heard]
            check(playing, f"{what}: the melody plays (heard {pieces} from the alarm second on; "
                  f"box: {bool(session.windows_named('Звонтик'))})")
            check(players_running(prefix), f"{what}: in a player process")
            sent = close(session, clock)
            while players_running(prefix) and time.time() < sent + GONE_BOUND:
                time.sleep(0.05)
            gone = time.time() - sent
            left = players_running(prefix)
            check(app.wait(timeout=10) == 0, f"{what}: ends the program")
            # Until what the sink played after the bound has reached the recorder.
            time.sleep(max(0.0, sent + STOP_BOUND + 0.5 - time.time()))
            values = recorder.values()
            start_at = recorder.index_at(sent - 1.0)
            heard = loud_segments(values[start_at:])
            check(heard, f"{what}: the melody was heard before")
            ended = recorder.time_of(start_at + heard[-1][1]) - sent
            print(f"measured: {what}: the sound ends {ended * 1000:+.0f} ms after the key, the "
                  f"player is gone {gone:.2f} s after it")
            results.append((what, ended, left))
        # Both measured before either is judged.
        for what, ended, left in results:
            check(ended > -0.1, f"{what}: the melody still played when the key came")
            check(ended < STOP_BOUND,
                  f"{what}: the sound stops at once ({ended * 1000:.0f} ms after the key, "
                  f"bound {STOP_BOUND * 1000:.0f} ms)")
            check(not left, f"{what}: the player has ended ({left})")

    return run_in_wine(kit, scenario)


if __name__ == "__main__":
    sys.exit(main(*(os.path.abspath(a) for a in sys.argv[1:3])))
