#!/usr/bin/env python3
"""The real Windows program under Wine with a sound server that restarts mid-melody: the
player opens the default output again and the melody goes on where its time is by then,
with no box, and ends.

Usage: windows_sound_faults.py PORTABLE_FOLDER QT_KIT
"""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from windows_program import CLOCK, run_in_wine, start, stop  # noqa: E402
from xsession import (RATE, Recorder, check, check_ticking, clock_texts, loud_segments,  # noqa: E402
                      make_mp3, wait_until, write_text, write_time_files)
from sound_faults import LONG_NOTES  # noqa: E402


def main(portable, kit):
    def scenario(session, recorder, prefix, tmp):
        folder = os.path.join(tmp, "portable")
        shutil.copytree(portable, folder)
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


if __name__ == "__main__":
    sys.exit(main(*(os.path.abspath(a) for a in sys.argv[1:3])))
