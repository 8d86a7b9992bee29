#!/usr/bin/env python3
"""Faults of the sound server and of the player process, made for real while the program
runs: each gives at most one error box, the clock goes on ticking, and the next alarm
rings.

Usage: sound_faults.py FAULT PROGRAM MELODY.mp3, FAULT one of server_killed_before,
server_stopped_before, server_killed_playing, server_restarted_playing,
server_stalled_opening, server_stalled_briefly, server_stalled_prepared,
server_stalled_mid_melody, server_paused,
player_killed, player_killed_twice, clock_killed, clock_stalled_across, clock_stalled_past_end,
clock_stalled_from_launch, player_stopped_before, player_stopped_before_untagged,
server_hung_clock_killed,
both_stopped_mid_melody_8s, both_stopped_mid_melody_15s, both_stopped_mid_melody_30s,
both_stopped_past_minute, both_stopped_within_minute.
"""
import os
import shutil
import signal
import subprocess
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
# How long after the firing fresh players try an output that failed for it; each waits up
# to three seconds for a server that doesn't answer.
RETRIES = 10 + 3


def start(session, tmp, program, melody, ahead, tag=True):
    home, music = make_home(tmp)
    song = os.path.join(music, "a.mp3")
    make_mp3(song, NOTES, tag=tag) if melody is None else shutil.copy(melody, song)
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
    # Fresh players try the output again for ten seconds after the firing.
    box = one_box(session, app, within=alarm + RETRIES + 4 - time.time())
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
        box = one_box(session, app, within=alarm + RETRIES + 6 - time.time())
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
    box = one_box(session, app, within=alarm + RETRIES + 4 - time.time())
    check_ticking(session, clock, app)
    dismiss_box(session, box)
    pressed = end_with_escape(session, clock, app)
    check(time.time() - pressed < 1.5, "Esc ends it at once")


# Twelve notes of a second each, each its own pitch: a recording tells which second of the
# melody it holds.
LONG_NOTES = [(330.0 + 40.0 * i, 1.0) for i in range(12)]


def server_restarted_playing(session, recorder, tmp, program, melody):
    """The sound server killed 2 s into a 12 s melody and back a second later: the player
    opens the new server's output and the melody goes on from where its time is by then
    (what would have played meanwhile is skipped, not replayed), with no box, and ends."""
    home, music = make_home(tmp)
    song = os.path.join(music, "a.mp3")
    make_mp3(song, LONG_NOTES)
    write_text(os.path.join(music, "Musica.txt"), song)
    alarm = int(time.time()) + 3
    write_time_files(music, clock_texts(alarm))
    app, clock = launch(session, program, home, os.path.join(tmp, "program.log"))
    wait_until(alarm + 2.0, app)
    session.kill_pulse()
    recorder.stop()
    wait_until(alarm + 3.0, app)
    session.restart_pulse()
    recorder = Recorder(session)
    recorder.wait_for_data()
    check_ticking(session, clock, app)
    wait_until(alarm + 12 + 3, app)
    check(not session.windows_named("Звонтик"), "no error box")
    check(not children_of(app.pid), "no player runs after the melody")
    recorder.stop()
    values = recorder.values()
    segments = loud_segments(values)
    heard = [(round(recorder.time_of(f) - alarm, 3), round((l - f) / RATE, 3)) for f, l in segments]
    print("heard after the restart:", heard)
    check(segments, "the melody is heard again after the restart")
    first, last = segments[0][0], segments[-1][1]
    resumed = recorder.time_of(first) - alarm
    check(resumed < 7.5, f"it is heard again {resumed:.2f} s into the melody")
    ended = recorder.time_of(last) - alarm
    check(abs(ended - 12.0) < 0.5, f"it ends on time, {ended:.2f} s after the alarm second")
    # Each second of the melody at its own time: resumed where it is by then, not replayed.
    for at in range(first + RATE // 2, last - RATE // 4, RATE):
        t = recorder.time_of(at) - alarm
        hz = frequency(values, at)
        note = (hz - 330.0) / 40.0
        check(-1.3 < note - t < 0.3,
              f"{t:.2f} s into the melody its note {int(t)} is heard ({hz:.0f} Hz, note {note:.1f})")
    check_ticking(session, clock, app)
    end_with_escape(session, clock, app)


# Twenty notes of a second each, each its own pitch.
TWENTY_NOTES = [(330.0 + 40.0 * i, 1.0) for i in range(20)]


def notes_heard(recorder, values):
    """The melody's notes the recording holds, in the order heard, each run of one note
    once: [(note, seconds heard)]."""
    heard = []
    for first, last in loud_segments(values):
        for at in range(first + RATE // 20, last - RATE // 20, RATE // 10):
            note = round((frequency(values, at) - 330.0) / 40.0)
            if heard and heard[-1][0] == note:
                heard[-1][1] += 0.1
            else:
                heard.append([note, 0.1])
    return [(note, round(seconds, 1)) for note, seconds in heard]


def twenty_notes_in_3s(session, tmp, program):
    """The program with a 20 s melody of twenty notes due in 3 s: (app, clock, alarm)."""
    home, music = make_home(tmp)
    song = os.path.join(music, "a.mp3")
    make_mp3(song, TWENTY_NOTES)
    write_text(os.path.join(music, "Musica.txt"), song)
    alarm = int(time.time()) + 3
    write_time_files(music, clock_texts(alarm))
    app, clock = launch(session, program, home, os.path.join(tmp, "program.log"))
    return app, clock, alarm


def notes_heard_once(session, recorder, app, alarm):
    """No box, no player left, each note at most once and in order: the notes heard for
    at least 0.3 s (scraps are where one note meets the next)."""
    boxes = session.windows_named("Звонтик")
    players = children_of(app.pid)
    recorder.stop()
    values = recorder.values()
    notes = notes_heard(recorder, values[recorder.index_at(alarm - 1):])
    print("notes heard (note, seconds):", notes)
    loud = loud_segments(values)
    if loud:
        print(f"the last sound ends {recorder.time_of(loud[-1][1]) - alarm:.2f} s after the second")
    check(not boxes, "no error box")
    check(not players, "no player runs after the melody")
    order = [note for note, seconds in notes if seconds >= 0.3]
    check(order == sorted(set(order)), f"each note at most once, in order ({order})")
    return order


def server_stalled_mid_melody(session, recorder, tmp, program, melody):
    """The sound server stopped from 3 s into a 20 s melody to 8.5 s, longer than an output
    may stand still: no box, every note heard at most once and in order (the melody is
    not started again), and the notes after the stall heard, from where its time is."""
    app, clock, alarm = twenty_notes_in_3s(session, tmp, program)
    wait_until(alarm + 3.0, app)
    session.pause_pulse()
    try:
        wait_until(alarm + 8.5, app)
    finally:
        session.resume_pulse()
    wait_until(alarm + 20 + 3, app)
    order = notes_heard_once(session, recorder, app, alarm)
    check(order[:3] == [0, 1, 2], f"the melody's first three seconds before the stall ({order[:3]})")
    check(set(range(10, 20)) <= set(order), "the notes from its time after the stall on")
    check_ticking(session, clock, app)
    end_with_escape(session, clock, app)


def server_stalled_across(session, recorder, tmp, program, before, after):
    """The server stopped from `before` s ahead of the alarm second to `after` s past it:
    the output that can't be opened or takes nothing for the firing is tried again, and the
    melody is heard once, whole and late, with no box."""
    app, clock, alarm = start(session, tmp, program, None, 5)
    wait_until(alarm - before, app)
    session.pause_pulse()
    try:
        wait_until(alarm + after, app)
    finally:
        session.resume_pulse()
    wait_until(alarm + RETRIES + 5, app)
    check(not session.windows_named("Звонтик"), "no error box")
    check(not children_of(app.pid), "no player runs after the melody")
    recorder.stop()
    values = recorder.values()
    segments = [s for s in loud_segments(values) if recorder.time_of(s[1]) > alarm - 1]
    print("heard:", [(round(recorder.time_of(f) - alarm, 3), round((l - f) / RATE, 3))
                     for f, l in segments])
    check(segments, "the melody is heard")
    length = sum(last - first for first, last in segments) / RATE
    check(abs(length - 3.0) < 0.15, f"it is heard once, whole ({length:.2f} s of 3)")
    # A server that makes up for the time it stood still rushes through what it is given
    # first: a melody begun into that rush is heard as a scrap of its start, then a hole.
    check(len(segments) == 1, f"in one piece, with no hole ({len(segments)} pieces)")
    first = frequency(values, segments[0][0] + RATE // 100)
    check(abs(first - 440) < 440 * 0.05, f"from its first note ({first:.0f} Hz)")
    check_ticking(session, clock, app)
    end_with_escape(session, clock, app)


def server_stalled_opening(session, recorder, tmp, program, melody):
    """Stopped before the player opens its output, back 1.5 s past the second."""
    server_stalled_across(session, recorder, tmp, program, 3.5, 1.5)


def server_stalled_briefly(session, recorder, tmp, program, melody):
    """Stopped with the output open, back a second past the second: the waiting player
    plays, and no fresh one sounds the start a second time."""
    server_stalled_across(session, recorder, tmp, program, 2.0, 1.0)


def server_stalled_prepared(session, recorder, tmp, program, melody):
    """Stopped with the output open and silent, back 2.5 s past the second."""
    server_stalled_across(session, recorder, tmp, program, 2.0, 2.5)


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


def kill_player_at(session, app, alarm, at):
    """Kills the melody's player `at` s into it; returns the fresh player the clock starts
    in its place."""
    wait_until(alarm + at, app)
    players = children_of(app.pid)
    check(len(players) == 1, "the melody's player runs")
    os.kill(players[0], signal.SIGKILL)
    deadline = time.time() + 5
    fresh = []
    while not fresh and time.time() < deadline:
        wait_until(time.time() + 0.02, app)
        fresh = [pid for pid in children_of(app.pid) if pid != players[0]]
    check(len(fresh) == 1, "a fresh player in its place")
    return fresh[0]


def player_killed(session, recorder, tmp, program, melody):
    """The player killed 4 s into a 20 s melody of twenty notes: a fresh one goes on from
    the melody's time, with no box: each note heard at most once and in order, the notes
    from about 4 s on heard, each at its time, and no player left after the melody."""
    app, clock, alarm = twenty_notes_in_3s(session, tmp, program)
    kill_player_at(session, app, alarm, 4.0)
    wait_until(alarm + 20 + 3, app)
    order = notes_heard_once(session, recorder, app, alarm)
    check(order[:4] == [0, 1, 2, 3], f"the melody's first four seconds before the kill ({order[:4]})")
    after = [note for note in order if note > 3]
    check(after and after[0] <= 6 and set(range(after[0], 20)) <= set(after),
          f"from its time at the kill, 4 s, on ({after})")
    values = recorder.values()
    segments = [s for s in loud_segments(values) if recorder.time_of(s[1]) > alarm + 4.5]
    print("heard from the kill on:", [(round(recorder.time_of(f) - alarm, 3), round((l - f) / RATE, 3))
                                      for f, l in segments])
    # In the middle of each second: on time, its note is the second's whole number.
    for first, last in segments:
        first = max(first + RATE // 2, recorder.index_at(alarm + 4.5))
        for at in range(first, last - RATE // 4, RATE):
            t = recorder.time_of(at) - alarm
            hz = frequency(values, at)
            note = (hz - 330.0) / 40.0
            check(-1.5 < note - t < 0.5,
                  f"{t:.2f} s into the melody its note {int(t)} is heard ({hz:.0f} Hz, note {note:.1f})")
    check_ticking(session, clock, app)
    end_with_escape(session, clock, app)


def player_killed_twice(session, recorder, tmp, program, melody):
    """The player killed 4 s into the melody, and the fresh one in its place at 8 s: one
    box, no third player, the clock ticks on and the next alarm rings."""
    app, clock, alarm = twenty_notes_in_3s(session, tmp, program)
    fresh = kill_player_at(session, app, alarm, 4.0)
    wait_until(alarm + 8.0, app)
    check(not session.windows_named("Звонтик"), "no error box for the first player")
    check(children_of(app.pid) == [fresh], "the fresh player plays")
    os.kill(fresh, signal.SIGKILL)
    box = one_box(session, app, within=3)
    check(not children_of(app.pid), "no player in the fresh one's place")
    check_ticking(session, clock, app)
    dismiss_box(session, box)
    next_alarm_rings(session, recorder, app)
    end_with_escape(session, clock, app)


def gone_within(pid, since, limit):
    """Waits up to `limit` s from `since` for process `pid` to end; returns how long it took."""
    while os.path.exists(f"/proc/{pid}") and time.time() - since < limit:
        try:
            os.waitpid(pid, os.WNOHANG)
        except ChildProcessError:
            pass
        try:
            with open(f"/proc/{pid}/stat") as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] == "Z":
                    break
        except OSError:
            break
        time.sleep(0.02)
    return time.time() - since


def clock_killed(session, recorder, tmp, program, melody):
    app, clock, player = playing(session, tmp, program)
    app.kill()
    app.wait()
    gone = gone_within(player, time.time(), 3)
    check(gone < 1.0, f"the player ends within a second of the clock ({gone * 1000:.0f} ms)")


def server_hung_clock_killed(session, recorder, tmp, program, melody):
    """The sound server stops before the player opens its output, so the player's main
    thread waits inside the sound library; the clock is killed: the player goes with it."""
    app, clock, alarm = start(session, tmp, program, None, 8)
    wait_until(alarm - 4, app)
    session.pause_pulse()
    try:
        check(not children_of(app.pid), "the server stops before the player starts")
        deadline = alarm - 1
        while not children_of(app.pid) and time.time() < deadline:
            wait_until(time.time() + 0.05, app)
        players = children_of(app.pid)
        check(len(players) == 1, "the player was started for the alarm")
        # Long enough for it to reach the stopped server and wait there.
        wait_until(time.time() + 0.5, app)
        app.kill()
        app.wait()
        gone = gone_within(players[0], time.time(), 3)
    finally:
        session.resume_pulse()
    check(gone < 1.0, f"the player ends within a second of the clock ({gone * 1000:.0f} ms)")


def longest_hole(values, first, last, quiet=50):
    """The longest run of silence (in s) from sample `first` to `last`: a tone's samples are
    that near zero only one at a time, at its zero crossings."""
    longest = run = 0
    for i in range(first, last):
        run = run + 1 if abs(values[i]) < quiet else 0
        longest = max(longest, run)
    return longest / RATE


def heard_once(recorder, alarm, earliest, latest):
    """The three notes are heard once and whole, with no hole of silence inside, starting
    `earliest`..`latest` s after the alarm second; returns the first sample."""
    values = recorder.values()
    segments = [s for s in loud_segments(values) if recorder.time_of(s[1]) > alarm - 1]
    check(segments, "the melody is heard")
    print("heard:", [(round(recorder.time_of(f) - alarm, 3), round((l - f) / RATE, 3))
                     for f, l in segments])
    length = sum(last - first for first, last in segments) / RATE
    check(abs(length - 3.0) < 0.15, f"it is heard once, whole ({length:.2f} s of 3)")
    hole = longest_hole(values, segments[0][0], segments[-1][1])
    check(hole < 0.003, f"no hole of silence inside it ({hole * 1000:.1f} ms)")
    onset = recorder.time_of(segments[0][0]) - alarm
    check(earliest <= onset <= latest,
          f"it starts {onset * 1000:.0f} ms into the alarm second "
          f"(allowed {earliest * 1000:.0f}..{latest * 1000:.0f} ms)")
    for name, at, hz in (("first", segments[0][0] + RATE // 4, NOTES[0][0]),
                         ("last", segments[-1][1] - RATE // 4, NOTES[-1][0])):
        heard = frequency(values, at)
        check(abs(heard - hz) < hz * 0.05, f"the {name} note is heard in its place ({heard:.0f} Hz)")
    return segments[0][0]


def clock_stalled(session, recorder, tmp, program, resume, at_launch=False):
    """The clock stopped from 1.5 s before its alarm (or from the moment it starts the
    player, before it has heard a word of it) until `resume` s after it: its prepared
    player starts the melody on time by itself, and the clock's late tick, which fires the
    skipped second, doesn't play it again, nor counts the stop as the player's silence."""
    app, clock, alarm = start(session, tmp, program, None, 5)
    if at_launch:
        while not children_of(app.pid) and time.time() < alarm - 1:
            time.sleep(0.005)
    else:
        wait_until(alarm - 1.5, app)
    check(len(children_of(app.pid)) == 1, "the player is prepared")
    os.kill(app.pid, signal.SIGSTOP)
    try:
        wait_until(alarm + resume, app)
    finally:
        os.kill(app.pid, signal.SIGCONT)
    wait_until(max(time.time(), alarm + 3) + 2.5, app)
    check(not session.windows_named("Звонтик"), "no error box")
    check(not children_of(app.pid), "no player runs after the melody")
    first = heard_once(recorder, alarm, -0.2, 0.5)
    check_onset(recorder, first, alarm, 0.12)
    end_with_escape(session, clock, app)


def clock_stalled_across(session, recorder, tmp, program, melody):
    clock_stalled(session, recorder, tmp, program, 2.0)


def clock_stalled_past_end(session, recorder, tmp, program, melody):
    clock_stalled(session, recorder, tmp, program, 4.5)


def clock_stalled_from_launch(session, recorder, tmp, program, melody):
    # Six seconds: longer than the player is given to answer.
    clock_stalled(session, recorder, tmp, program, 3.0, at_launch=True)


def player_stopped_before(session, recorder, tmp, program, melody, tag=True):
    """The prepared player stops 1.3 s before the alarm: a fresh one rings, late, whole,
    with no box, and the stopped one is ended."""
    app, clock, alarm = start(session, tmp, program, None, 5, tag)
    wait_until(alarm - 1.3, app)
    players = children_of(app.pid)
    check(len(players) == 1, "the player is prepared")
    os.kill(players[0], signal.SIGSTOP)
    try:
        wait_until(alarm + 7, app)
        check(not session.windows_named("Звонтик"), "no error box")
        check(players[0] not in children_of(app.pid), "the stopped player was ended")
    finally:
        if os.path.exists(f"/proc/{players[0]}"):
            os.kill(players[0], signal.SIGCONT)
    # A fresh player: some 0.5 s for the grace and the look, 0.2 s to sound.
    latest = 3.0 if os.environ.get("ZVONTIK_LOOSE_TIMING") else 1.5
    heard_once(recorder, alarm, 0.3, latest)
    check(not children_of(app.pid), "no player runs after the melody")
    end_with_escape(session, clock, app)


def player_stopped_before_untagged(session, recorder, tmp, program, melody):
    """As player_stopped_before, with a melody without LAME's header: nothing holds back
    its first decoded buffer, and the fresh player starts it only once the decoder is
    well ahead, so no silence follows it."""
    player_stopped_before(session, recorder, tmp, program, melody, tag=False)


def both_stopped(session, recorder, tmp, program, resume):
    """The clock and its prepared player both stopped from 1.5 s before the alarm until
    `resume` s after it, as a suspend stops them; returns the clock's process and window.
    The player runs again a second before the clock (a wake-up runs them in no set order),
    so what it does by itself is heard before the clock can let it go."""
    app, clock, alarm = start(session, tmp, program, None, 5)
    wait_until(alarm - 1.5, app)
    players = children_of(app.pid)
    check(len(players) == 1, "the player is prepared")
    os.kill(app.pid, signal.SIGSTOP)
    os.kill(players[0], signal.SIGSTOP)
    try:
        wait_until(alarm + resume, app)
        os.kill(players[0], signal.SIGCONT)
        wait_until(alarm + resume + 1, app)
    finally:
        os.kill(players[0], signal.SIGCONT)
        os.kill(app.pid, signal.SIGCONT)
    return app, clock, alarm


def both_stopped_mid_melody(session, recorder, tmp, program, seconds):
    """The clock and its player both stopped from 4 s into a 20 s melody of twenty notes
    for `seconds`, as a paused machine stops them: no box at the wake, each note heard at
    most once and in order, and the melody goes on from where its time is (after 30 s
    that is past its end: nothing more plays, and no player is left)."""
    app, clock, alarm = twenty_notes_in_3s(session, tmp, program)
    wait_until(alarm + 4.0, app)
    players = children_of(app.pid)
    check(len(players) == 1, "the melody's player runs")
    os.kill(app.pid, signal.SIGSTOP)
    os.kill(players[0], signal.SIGSTOP)
    try:
        wait_until(alarm + 4.0 + seconds, app)
    finally:
        os.kill(players[0], signal.SIGCONT)
        os.kill(app.pid, signal.SIGCONT)
    woke = 4.0 + seconds
    wait_until(alarm + max(woke, 20.0) + 3, app)
    order = notes_heard_once(session, recorder, app, alarm)
    check(order[:4] == [0, 1, 2, 3], f"the melody's first four seconds before the stop ({order[:4]})")
    # What the output held at the stop may follow; then the melody's time at the wake.
    after = [note for note in order if note > 4]
    if woke < 20:
        check(after and after[0] >= int(woke) - 1 and set(range(int(woke) + 1, 20)) <= set(after),
              f"from its time at the wake, {woke:.0f} s, on ({after})")
    else:
        check(not after, f"nothing of it after its end ({after})")
    check_ticking(session, clock, app)
    end_with_escape(session, clock, app)


def both_stopped_mid_melody_8s(session, recorder, tmp, program, melody):
    both_stopped_mid_melody(session, recorder, tmp, program, 8)


def both_stopped_mid_melody_15s(session, recorder, tmp, program, melody):
    both_stopped_mid_melody(session, recorder, tmp, program, 15)


def both_stopped_mid_melody_30s(session, recorder, tmp, program, melody):
    both_stopped_mid_melody(session, recorder, tmp, program, 30)


def both_stopped_past_minute(session, recorder, tmp, program, melody):
    """Woken 68 s after the alarm second: more than the catch-up minute late, so nothing
    sounds and no box is shown; the clock ticks on and the next alarm rings."""
    app, clock, alarm = both_stopped(session, recorder, tmp, program, 68)
    woken = time.time()
    wait_until(woken + 6, app)
    check(not session.windows_named("Звонтик"), "no error box")
    check(not children_of(app.pid), "the prepared player was let go")
    values = recorder.values()
    heard = [(round(recorder.time_of(f) - alarm, 3), round((l - f) / RATE, 3))
             for f, l in loud_segments(values[recorder.index_at(alarm - 2):])]
    check(not heard, f"nothing is heard ({heard})")
    if os.environ.get("ZVONTIK_SHOTS"):
        # What the user sees on waking, as the X server's own dump.
        with open(os.path.join(os.environ["ZVONTIK_SHOTS"], "past_minute.xwd"), "wb") as shot:
            subprocess.run(["xwd", "-root", "-silent"], env=session.env(), stdout=shot,
                           check=True, timeout=10)
    check_ticking(session, clock, app)
    next_alarm_rings(session, recorder, app)
    end_with_escape(session, clock, app)


def both_stopped_within_minute(session, recorder, tmp, program, melody):
    """Woken 20 s after the alarm second: within the minute, so it rings once, late, with
    no box."""
    app, clock, alarm = both_stopped(session, recorder, tmp, program, 20)
    wait_until(alarm + 21 + 3 + 2.5, app)
    check(not session.windows_named("Звонтик"), "no error box")
    check(not children_of(app.pid), "no player runs after the melody")
    # The player sounds as soon as it runs again; a loaded machine takes a while to wake.
    latest = 22.0 if os.environ.get("ZVONTIK_LOOSE_TIMING") else 21.0
    heard_once(recorder, alarm, 19.9, latest)
    check_ticking(session, clock, app)
    end_with_escape(session, clock, app)


FAULTS = {f.__name__: f for f in (server_killed_before, server_stopped_before,
                                  server_killed_playing, server_restarted_playing,
                                  server_stalled_opening, server_stalled_briefly,
                                  server_stalled_prepared, server_stalled_mid_melody,
                                  server_paused, player_killed, player_killed_twice,
                                  clock_killed, clock_stalled_across, clock_stalled_past_end,
                                  clock_stalled_from_launch, player_stopped_before,
                                  player_stopped_before_untagged,
                                  server_hung_clock_killed, both_stopped_mid_melody_8s,
                                  both_stopped_mid_melody_15s, both_stopped_mid_melody_30s,
                                  both_stopped_past_minute,
                                  both_stopped_within_minute)}

if __name__ == "__main__":
    fault = FAULTS[sys.argv[1]]
    program, melody = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    sys.exit(run_scenario(lambda session, recorder, tmp: fault(session, recorder, tmp, program, melody)))
