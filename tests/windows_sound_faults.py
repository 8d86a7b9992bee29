#!/usr/bin/env python3
"""The real Windows program under Wine with its sound server killed and started again.

restarted_playing (the default): the server restarts mid-melody: the player opens the
default output again and the melody goes on where its time is by then, with no box, and
ends. Before that, a fresh player told to play at once (as the clock replaces a prepared
one that was killed or hung) sounds its melody whole.

killed_across: the server is killed a second before the alarm second and started again
2.5 s later: the melody is heard from its first note, whole and in one piece, with no box.

Usage: windows_sound_faults.py PORTABLE_FOLDER QT_KIT [restarted_playing | killed_across]
"""
import os
import select
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from windows_program import CLOCK, CORES, real_time, run_in_wine, start, stop  # noqa: E402
from xsession import (RATE, Recorder, check, check_ticking, clock_texts, loud_segments,  # noqa: E402
                      make_mp3, wait_until, write_text, write_time_files)
from sound_faults import LONG_NOTES, NOTES, RETRIES, heard_once, longest_hole  # noqa: E402


def fresh_player_whole(prefix, recorder, folder, tmp):
    """The player, told "prepare 0 PATH" and "play" at once, sounds the three notes whole,
    with no hole of silence after the decoder's first buffer; with LAME's header on the
    melody and without."""
    for tag in (True, False):
        song = os.path.join(tmp, f"fresh-{int(tag)}.mp3")
        make_mp3(song, NOTES, tag=tag)
        first = len(recorder.values())
        player = subprocess.Popen(["wine", os.path.join(folder, "zvontik-player.exe")], cwd=folder,
                                  env=prefix.env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        prefix.session.apps.append(player)
        player.stdin.write(f"prepare 0 Z:{song.replace('/', chr(92))}\nplay\n".encode())
        player.stdin.flush()
        said = b""
        deadline = time.time() + 30
        while b"ended" not in said and b"failed" not in said and time.time() < deadline:
            if select.select([player.stdout], [], [], 0.1)[0]:
                line = player.stdout.readline()
                if not line:
                    break
                said += line
        # Its input closed: it ends.
        player.stdin.close()
        player.wait(timeout=10)
        check(b"ended" in said, f"the fresh player plays to its end ({said!r})")
        values = recorder.values()[first:]
        segments = loud_segments(values)
        check(segments, "its melody is heard")
        length = (segments[-1][1] - segments[0][0]) / RATE
        hole = longest_hole(values, segments[0][0], segments[-1][1])
        print(f"measured: fresh player, LAME's header {tag}: {length:.3f} s, "
              f"longest silence {hole * 1000:.1f} ms")
        check(abs(length - 3.0) < 0.15, f"it is heard whole ({length:.2f} s of 3)")
        if CORES >= 4:
            check(hole < 0.003, f"with no hole of silence inside it ({hole * 1000:.1f} ms)")
        elif hole >= 0.003:
            print(f"note: a hole of {hole * 1000:.1f} ms on {CORES} cores, where Wine's output "
                  "drops out: not held against the player")


def restarted_playing(portable, kit):
    def scenario(session, recorder, prefix, tmp):
        folder = os.path.join(tmp, "portable")
        shutil.copytree(portable, folder)
        fresh_player_whole(prefix, recorder, folder, tmp)
        music = os.path.join(folder, "Music")
        make_mp3(os.path.join(music, "long.mp3"), LONG_NOTES)
        write_text(os.path.join(music, "Musica.txt"), "long.mp3")
        # Far enough ahead for a slow start of Wine to leave the player its seconds ahead.
        alarm = int(time.time()) + 15
        write_time_files(music, clock_texts(alarm))
        app, clock = start(prefix, os.path.join(folder, "zvontik.exe"), folder)
        wait_until(alarm + 2.0, app)
        before = loud_segments(recorder.values()[recorder.index_at(alarm - 0.5):])
        check(before, "the melody is heard before the restart")
        session.kill_pulse()
        recorder.stop()
        wait_until(alarm + 3.0, app)
        session.restart_pulse()
        recorder = Recorder(session)
        session.procs.append(recorder.proc)  # ended with the session
        recorder.wait_for_data()
        wait_until(alarm + 12 + 3, app)
        check(not session.windows_named("Звонтик"), "no error box")
        check(session.windows_named(CLOCK), "the clock is still there")
        check_ticking(session, clock, app)
        heard = loud_segments(recorder.values())
        print("measured: heard after the restart:",
              [(round(recorder.time_of(f) - alarm, 3), round((l - f) / RATE, 3)) for f, l in heard])
        check(heard, "the melody is heard again after the restart")
        ended = recorder.time_of(heard[-1][1]) - alarm
        # Played on from its time, not from its start again (that would end some 17 s
        # in); how soon Wine's new stream runs varies with the machine's load.
        check(ended < 14.0, f"and it ends about on time ({ended:.2f} s after the second)")
        stop(prefix, app)

    return run_in_wine(kit, scenario)


def killed_across(portable, kit):
    def scenario(session, recorder, prefix, tmp):
        folder = os.path.join(tmp, "portable")
        shutil.copytree(portable, folder)
        music = os.path.join(folder, "Music")
        make_mp3(os.path.join(music, "notes.mp3"), NOTES)
        write_text(os.path.join(music, "Musica.txt"), "notes.mp3")
        alarm = int(time.time()) + 15
        write_time_files(music, clock_texts(alarm))
        app, clock = start(prefix, os.path.join(folder, "zvontik.exe"), folder)
        check(alarm - time.time() > 4, "the clock is up before its player is due to start")
        wait_until(alarm - 1.0, app)
        killed = time.time()
        session.kill_pulse()
        recorder.stop()
        wait_until(killed + 2.5, app)
        # Heard from the moment a program can reach it, as a desktop's sink plays at once.
        recorder = session.restart_pulse_recorded(ready=lambda: real_time(session))
        session.procs.append(recorder.proc)  # ended with the session
        print(f"measured: the server is back {time.time() - alarm:.2f} s after the second")
        # Fresh players try the output until 10 s past the firing.
        wait_until(alarm + RETRIES + 5, app)
        check(not session.windows_named("Звонтик"), "no error box")
        check(session.windows_named(CLOCK), "the clock is still there")
        heard_once(recorder, alarm, 1.5, RETRIES)
        check_ticking(session, clock, app)
        stop(prefix, app)

    return run_in_wine(kit, scenario)


CASES = {"restarted_playing": restarted_playing, "killed_across": killed_across}

if __name__ == "__main__":
    case = CASES[sys.argv[3] if len(sys.argv) > 3 else "restarted_playing"]
    sys.exit(case(*(os.path.abspath(a) for a in sys.argv[1:3])))
