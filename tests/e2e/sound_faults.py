#!/usr/bin/env python3
"""Faults of the sound server and of the player process, made for real while the program
runs: each gives at most one error box, the clock goes on ticking, and the next alarm
rings.

Usage: sound_faults.py FAULT PROGRAM MELODY.mp3, FAULT one of server_killed_before,
server_stopped_before, server_killed_playing, server_paused, player_killed, clock_killed.
"""
import os
import shutil
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (RATE, Recorder, check, check_onset, check_ticking, children_of,  # noqa: E402
                      clock_texts, dismiss_box, end_with_escape, frequency, launch, loud_segments,
                      make_home, make_mp3, run_scenario, wait_for_window, wait_until, write_text,
                      write_time_files)
from dialog_sets_alarm import open_dialog, set_alarm  # noqa: E402

# Three notes of a second each, so a recording tells which part of the melody it holds.
NOTES = [(440.0, 1.0), (660.0, 1.0), (880.0, 1.0)]


def start(session, tmp, program, melody, ahead):
    home, music = make_home(tmp)
    song = os.path.join(music, "a.mp3")
    make_mp3(song, NOTES) if melody is None else shutil.copy(melody, song)
    write_text(os.path.join(music, "Musica.txt"), song)
    alarm = int(time.time()) + ahead
    write_time_files(music, clock_texts(alarm))
    app, clock = launch(session, program, home, os.path.join(tmp, "program.log"))
    return app, clock, alarm


def one_box(session, app, within):
    boxes = wait_for_window(session, "Звонтик", timeout=within)
    check(len(boxes) == 1, "one error box")
    wait_until(time.time() + 1.0, app)
    check(len(session.windows_named("Звонтик")) == 1, "still one box")
    return boxes[0]


def next_alarm_rings(session, recorder, app):
    """An alarm set in the dialog rings once, on its second."""
    open_dialog(session)
    alarm = int(time.time()) + 6
    set_alarm(session, clock_texts(alarm), 0)
    start_sample = recorder.index_at(time.time())
    wait_until(alarm + 1.5, app)
    check(not session.windows_named("Звонтик"), "no error box for the next alarm")
    segments = loud_segments(recorder.values()[start_sample:])
    check(len(segments) == 1, f"the next alarm rings, once ({len(segments)})")
    check_onset(recorder, start_sample + segments[0][0], alarm, 0.12)


def server_killed_before(session, recorder, tmp, program, melody):
    app, clock, alarm = start(session, tmp, program, melody, 5)
    wait_until(alarm - 1.5, app)
    session.kill_pulse()
    box = one_box(session, app, within=alarm + 7 - time.time())
    check_ticking(session, clock, app)
    dismiss_box(session, box)
    session.restart_pulse()
    recorder = Recorder(session)
    recorder.wait_for_data()
    next_alarm_rings(session, recorder, app)
    recorder.stop()
    end_with_escape(session, clock, app)


def server_stopped_before(session, recorder, tmp, program, melody):
    """A server that takes no sound and answers nothing: the clock doesn't wait for it."""
    app, clock, alarm = start(session, tmp, program, melody, 5)
    wait_until(alarm - 2, app)
    session.pause_pulse()
    try:
        wait_until(alarm + 0.5, app)
        check_ticking(session, clock, app)
        box = one_box(session, app, within=alarm + 9 - time.time())
        check_ticking(session, clock, app)
    finally:
        session.resume_pulse()
    dismiss_box(session, box)
    next_alarm_rings(session, recorder, app)
    end_with_escape(session, clock, app)


def server_killed_playing(session, recorder, tmp, program, melody):
    app, clock, alarm = start(session, tmp, program, None, 3)
    wait_until(alarm + 1.2, app)
    session.kill_pulse()
    box = one_box(session, app, within=6)
    check_ticking(session, clock, app)
    dismiss_box(session, box)
    pressed = end_with_escape(session, clock, app)
    check(time.time() - pressed < 1.5, "Esc ends it at once")


def server_paused(session, recorder, tmp, program, melody):
    app, clock, alarm = start(session, tmp, program, None, 3)
    wait_until(alarm + 1.3, app)
    session.pause_pulse()
    time.sleep(1.0)
    session.resume_pulse()
    wait_until(alarm + 5.5, app)
    check(not session.windows_named("Звонтик"), "no error box")
    recorder.stop()
    values = recorder.values()
    # The server makes up for the time it stood still: that gap may show in the recording,
    # but no part of the melody may be lost.
    segments = [s for s in loud_segments(values) if recorder.time_of(s[1]) > alarm - 1]
    check(segments, "the melody is heard")
    length = sum(last - first for first, last in segments) / RATE
    print("heard:", [(round((f - segments[0][0]) / RATE, 3), round((l - f) / RATE, 3)) for f, l in segments])
    check(abs(length - 3.0) < 0.1, f"all of it is heard ({length:.2f} s of 3)")
    last = segments[-1][1]
    heard = frequency(values, last - RATE // 4)
    check(abs(heard - 880) < 880 * 0.05, f"the last note is heard at its end ({heard:.0f} Hz)")
    end_with_escape(session, clock, app)


def playing(session, tmp, program):
    """The program a second into its alarm's melody, and its player process."""
    app, clock, alarm = start(session, tmp, program, None, 3)
    wait_until(alarm + 1.0, app)
    players = children_of(app.pid)
    check(len(players) == 1, "the melody plays in a player process")
    return app, clock, players[0]


def player_killed(session, recorder, tmp, program, melody):
    app, clock, player = playing(session, tmp, program)
    os.kill(player, signal.SIGKILL)
    box = one_box(session, app, within=3)
    check_ticking(session, clock, app)
    dismiss_box(session, box)
    next_alarm_rings(session, recorder, app)
    end_with_escape(session, clock, app)


def clock_killed(session, recorder, tmp, program, melody):
    app, clock, player = playing(session, tmp, program)
    players = [player]
    app.kill()
    app.wait()
    killed = time.time()
    while os.path.exists(f"/proc/{players[0]}") and time.time() - killed < 3:
        try:
            os.waitpid(players[0], os.WNOHANG)
        except ChildProcessError:
            pass
        with open(f"/proc/{players[0]}/stat") as stat:
            if stat.read().rsplit(")", 1)[1].split()[0] == "Z":
                break
        time.sleep(0.02)
    gone = time.time() - killed
    check(gone < 1.0, f"the player ends within a second of the clock ({gone * 1000:.0f} ms)")


FAULTS = {f.__name__: f for f in (server_killed_before, server_stopped_before,
                                  server_killed_playing, server_paused, player_killed,
                                  clock_killed)}

if __name__ == "__main__":
    fault = FAULTS[sys.argv[1]]
    program, melody = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    sys.exit(run_scenario(lambda session, recorder, tmp: fault(session, recorder, tmp, program, melody)))
