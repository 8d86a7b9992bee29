#!/usr/bin/env python3
"""The real Windows program under Wine, in a prefix of its own, under the test session's X
server and sound server: the clock shows the time and ticks, the dialog saves the four
files in the ANSI code page (a path it can't hold in its short form: a Cyrillic melody in
a Cyrillic folder on code page 1252), the alarm rings whole and on the second with the sound server
mixing at 44.1 kHz and again at 48 kHz, 22.05 kHz and 16 kHz mono (a headset's hands-free
mode), the player's sound output plays a plain tone whole
and keeps time (sound_probe.exe), a melody that is empty or isn't audio makes the player
say one sentence, as on Linux, and the installer installs silently, its program starts,
and its uninstaller removes it and leaves "Music" alone. Installed, the clock starts at
sign-in (wineboot runs the Startup folders as a sign-in does) in its own folder, with no
box, and rings an alarm set before; /NoAutostart, or a reinstall with it, leaves nothing
to start; the uninstaller leaves no shortcut in either Startup folder and no Run value.
On a Russian system (code page 1251), "Réveil.mp3" is picked and saved, the portable
folder moved, and the restarted program finds it by its name in its Music and rings.

Usage: windows_program.py PORTABLE_FOLDER SETUP.exe QT_KIT SOURCE_DIR SOUND_PROBE.exe
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_tests import WinePrefix, mingw_runtime, russian_locale, windows_path  # noqa: E402
from xsession import (Recorder, Session, check, check_ticking, clock_texts, loud_segments,  # noqa: E402
                      wait_for_window, wait_until, write_time_files, RATE)

CLOCK = "Часы с будильником"
DIALOG = "Побудка"
# Under Wine's code page, 1252, neither the melody's name nor its folder's can be written
# as it stands: its short form is.
MELODY = "Утро с кофе.mp3"
INSTALL_FOLDER = "Мои программы"
MELODY_SECONDS = 2.8  # the sample melody's eight notes (scripts/make-melody.py)
# Wine's own output places a stream within about ±15 ms on a quiet machine. With fewer
# than four cores its stream into PulseAudio drops out, real-time priority or not, and
# the sound came 55–130 ms early on two: what Wine does there, not what Windows does, so
# it is reported and not held against the program.
CORES = len(os.sched_getaffinity(0))
ONSET_MS = 40


def real_time(session):
    """A desktop's sound server runs at real-time priority (rtkit gives it that); Wine's
    short buffers into it drop out under load without it. Root may give it here."""
    if os.geteuid() != 0 or not shutil.which("chrt"):
        print("note: the sound server runs without real-time priority (needs root and chrt)")
        return
    subprocess.run(["chrt", "--all-tasks", "--rr", "--pid", "20", str(session.pulse.pid)],
                   check=True)


def listen(recorder, alarm, what, timed=True):
    """The alarm's melody as the sink heard it: whole and (when timed) on the second."""
    # What the sink played by the end of the window may still be on its way to us.
    deadline = time.time() + 10
    while recorder.anchors[-1][0] < alarm + 4.5 and time.time() < deadline:
        time.sleep(0.05)
    start = recorder.index_at(alarm - 0.5)
    heard = loud_segments(recorder.values()[start:start + int(5 * RATE)])
    check(heard, f"{what}: the melody is heard")
    onset_ms = (recorder.time_of(start + heard[0][0]) - alarm) * 1000
    sounding = sum(last - first for first, last in heard) / RATE
    print(f"measured: {what}: starts {onset_ms:+.1f} ms after the second, {sounding:.2f} s of "
          f"the {MELODY_SECONDS} s melody heard in {len(heard)} pieces")
    check(sounding >= 0.95 * MELODY_SECONDS, f"{what}: the melody is heard whole")
    if not timed:
        check(abs(onset_ms) <= 1000, f"{what}: it rings at the alarm second")
    elif CORES >= 4:
        check(abs(onset_ms) <= ONSET_MS, f"{what}: it starts within ±{ONSET_MS} ms of the second")
    else:
        print(f"note: {what}: the onset is not checked on {CORES} cores, where Wine's output "
              "drops out")


def ring_on_device(session, recorder, prefix, folder, cwd, rate, channels, what):
    """The sound server's default device mixing at `rate` Hz in `channels`: the alarm
    from its files, a few seconds ahead, rings on it. Returns its recorder."""
    sink = f"zvontik{rate}x{channels}"
    subprocess.run(["pactl", "load-module", "module-null-sink", f"sink_name={sink}", f"rate={rate}",
                    f"channels={channels}"], env=session.env(), check=True, capture_output=True)
    subprocess.run(["pactl", "set-default-sink", sink], env=session.env(), check=True)
    recorder.stop()
    recorder = Recorder(session, sink)
    session.procs.append(recorder.proc)  # ended with the session
    recorder.wait_for_data()
    # Far enough ahead for a slow start of Wine to leave the player its seconds ahead.
    alarm = int(time.time()) + 15
    write_time_files(os.path.join(folder, "Music"), clock_texts(alarm))
    app, clock = start(prefix, os.path.join(folder, "zvontik.exe"), cwd)
    check(alarm - time.time() > 4, f"{what}: the clock is up before its player is due to start")
    check(not session.windows_named("Звонтик"), f"{what}: no box")
    wait_until(alarm + 4, app)
    check(not session.windows_named("Звонтик"), f"{what}: no box at the alarm")
    listen(recorder, alarm, what)
    stop(prefix, app)
    return recorder


def probe_tone(prefix, recorder, probe):
    """A 3 s tone through the player's sound output alone: all of it reaches the sink,
    and the output's position keeps to the time passed."""
    began = time.time()
    said = prefix.run(["wine", probe], timeout=60).stdout
    print("sound probe:", said.strip().replace("\n", "; "))
    start = recorder.index_at(began)
    tone = loud_segments(recorder.values()[start:start + int(8 * RATE)])
    seconds = sum(b - a for a, b in tone) / RATE
    print(f"measured: {seconds:.2f} s of the probe's 3 s tone reached the sound server, "
          f"in {len(tone)} pieces")
    check(seconds >= 0.95 * 3, "the probe's tone is heard whole")
    reports = [line.split() for line in said.splitlines() if line.startswith("after ")]
    check(len(reports) >= 4, "the probe reports its output's position every second")
    # A position counted by bytes accepted runs ahead many times over (Qt 6.4's sink ran
    # 55 times faster); one that stands still while Wine's stream drops out on a busy
    # machine falls behind by a few per cent. How long the stream takes to start after
    # the first write is Wine's, and on two busy cores it is a third of a second: what is
    # checked is that the position is never ahead of the time and then keeps its pace.
    times = [(int(words[1]), int(words[6])) for words in reports]
    check(all(played <= elapsed + 100 for elapsed, played in times),
          f"the output's position is never ahead of the time passed ({times})")
    (began_ms, first), (ended_ms, last) = times[0], times[-1]
    pace = (last - first) / (ended_ms - began_ms)
    check(0.85 <= pace <= 1.15,
          f"the output's position keeps to the time passed ({last - first} ms in "
          f"{ended_ms - began_ms} ms)")


def player_refuses(prefix, player, folder):
    """A melody that is empty or isn't audio: the player's one line, the error box's text,
    is one sentence, the same as on Linux."""
    import urllib.parse
    cases = {"empty.mp3": (b"", "Stream contains no data."),
             "text.mp3": (b"These are not the notes you are looking for.\n",
                          "Could not determine type of stream.")}
    for name, (content, expected) in cases.items():
        path = os.path.join(folder, name)
        open(path, "wb").write(content)
        line = "prepare 0 " + urllib.parse.quote(windows_path(path), safe="") + "\n"
        proc = subprocess.Popen(["wine", player], env=prefix.env(), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        # The input stays open: the player ends without a word when it closes.
        proc.stdin.write(line.encode())
        proc.stdin.flush()
        said = b""
        if select.select([proc.stdout], [], [], 30)[0]:
            said = proc.stdout.readline()
        proc.stdin.close()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        said = said.decode(errors="replace").strip()
        words = said.split(" ", 1)
        text = urllib.parse.unquote(words[1]) if len(words) == 2 else ""
        print(f"measured: the player on {name}: {said!r}")
        check(words[0] == "failed" and "\n" not in said and text == expected,
              f"{name}: the player says {expected!r} ({said!r})")


def program_log(prefix):
    """Where the clock's output goes, its players' with it; shown when a check fails."""
    return os.path.join(os.path.dirname(prefix.folder), "program.log")


def show_program_log(prefix):
    """The program's own lines from its log, without Wine's notes on what it doesn't do."""
    if prefix is None or not os.path.exists(program_log(prefix)):
        return
    with open(program_log(prefix), "rb") as log:
        lines = log.read().decode(errors="replace").splitlines()
    ours = [line for line in lines if not line.startswith(("fixme:", "trace:"))]
    print("program output:\n" + "\n".join(ours[-60:]))


def start(prefix, exe, cwd, timeout=30):
    with open(program_log(prefix), "ab") as log:
        app = subprocess.Popen(["wine", exe], cwd=cwd, env=prefix.env(),
                               stdout=log, stderr=subprocess.STDOUT)
    prefix.session.apps.append(app)
    windows = wait_for_window(prefix.session, CLOCK, timeout=timeout)
    check(windows, f"{os.path.basename(exe)} shows its clock window under Wine")
    return app, windows[0]


def set_alarm_by_keyboard(session, clock, texts):
    """Opens the dialog from the clock's menu, types the time, picks the first melody and
    confirms with Esc on the list, as a user may."""
    left, top, width, height = session.geometry(clock)
    session.xdotool("mousemove", str(left + width // 2), str(top + height // 2))
    time.sleep(0.2)
    session.xdotool("click", "3")
    time.sleep(0.5)
    session.xdotool("key", "Down", "Return")
    dialogs = wait_for_window(session, DIALOG, timeout=10)
    check(dialogs, "the menu shows the alarm dialog")
    session.xdotool("windowfocus", "--sync", dialogs[0])
    time.sleep(0.3)
    hh, mm, ss = texts
    session.xdotool("key", "ctrl+a")
    session.xdotool("type", hh)
    for text in (mm, ss):
        session.xdotool("key", "Tab", "ctrl+a")
        session.xdotool("type", text)
    session.xdotool("key", "Tab", "Tab", "Down", "space", "Escape")
    deadline = time.time() + 5
    while session.windows_named(DIALOG) and time.time() < deadline:
        time.sleep(0.1)
    check(not session.windows_named(DIALOG), "«Готово!!!» saves and hides the dialog")


def stop(prefix, app):
    prefix.run(["wineserver", "-k"], timeout=30)
    app.wait(timeout=10)


RUN_KEY = r"Software\Microsoft\Windows\CurrentVersion\Run"


def startup_shortcuts(prefix):
    """Every "Звонтик.lnk" in a Startup folder: the users' and all users'."""
    return sorted(os.path.join(root, name)
                  for root, _, names in os.walk(os.path.join(prefix.folder, "drive_c"))
                  if os.path.basename(root).lower() == "startup" for name in names if name == "Звонтик.lnk")


def run_values(prefix):
    """The values under the Run keys of the user and of the machine that name the clock."""
    found = []
    for hive in ("HKCU", "HKLM"):
        listing = prefix.run(["wine", "reg", "query", hive + "\\" + RUN_KEY]).stdout
        found += [line.strip() for line in listing.splitlines() if "zvontik" in line.lower()]
    return found


def sign_in(prefix):
    """The session ended and a new one begun: what a sign-in starts, wineboot starts.
    Returns when it began."""
    began = time.time()
    prefix.run(["wineserver", "-k"], timeout=30)
    # What it starts keeps its output open: not a pipe read to its end.
    subprocess.run(["wine", "wineboot"], env=prefix.env(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    return began


def open_shortcut(prefix, shortcut):
    """A shortcut opened as the shell opens a Startup item: ShellExecute, in its folder.
    Wine's wineboot runs only the user's Startup folder, not that of all users, which
    Windows runs at every sign-in as well."""
    began = time.time()
    prefix.run(["wineserver", "-k"], timeout=30)
    subprocess.run(["wine", "start", "/unix", shortcut], env=prefix.env(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    return began


def rings_after_sign_in(prefix, recorder, music, what, sign):
    """An alarm written before the session ends rings in the clock the sign-in started:
    it found its Music folder, with its time files and its melody. Ahead by what Wine
    takes to end, boot and start the clock (2.5 s here), and more."""
    alarm = int(time.time()) + 15
    write_time_files(music, clock_texts(alarm))
    began = sign()
    started_at_sign_in(prefix, what, began)
    check(alarm - time.time() > 4, f"{what}: the clock is up before its player is due to start")
    time.sleep(max(0, alarm + 4 - time.time()))
    check(not prefix.session.windows_named("Звонтик"), f"{what}: no box at the alarm")
    # Where it rings is what shows its folder; the onset is checked above.
    listen(recorder, alarm, what, timed=False)
    prefix.run(["wineserver", "-k"], timeout=30)


def started_at_sign_in(prefix, what, began):
    windows = wait_for_window(prefix.session, CLOCK, timeout=40)
    check(windows, f"{what}: the clock starts at sign-in")
    print(f"measured: {what}: the clock shows {time.time() - began:.1f} s after the session's end")
    time.sleep(1.0)
    check(not prefix.session.windows_named("Звонтик"), f"{what}: with no box")


def nothing_starts(prefix, what):
    sign_in(prefix)
    # As long as the clock took to show when it was started at sign-in, and more.
    time.sleep(10)
    check(not prefix.session.windows_named(CLOCK), f"{what}: nothing starts at sign-in")


def run_in_wine(kit, scenario):
    """Runs scenario(session, recorder, prefix, tmp) under a test session of its own (X,
    a sound server at real-time priority and its recorder) with a Wine prefix of its own,
    and prints the verdict; returns the exit status."""
    failed = False
    with tempfile.TemporaryDirectory() as tmp:
        session = Session(tmp)
        recorder = None
        prefix = None
        try:
            real_time(session)
            recorder = Recorder(session)
            recorder.wait_for_data()
            prefix = WinePrefix(session, os.path.join(tmp, "wine"), [os.path.join(kit, "bin"), *mingw_runtime()])
            scenario(session, recorder, prefix, tmp)
        except (AssertionError, OSError, subprocess.TimeoutExpired) as failure:
            print("FAIL:", failure)
            show_program_log(prefix)
            failed = True
        finally:
            # What a sign-in started is no child of ours.
            if prefix is not None:
                prefix.run(["wineserver", "-k"], timeout=30)
            if recorder is not None and recorder.proc.poll() is None:
                recorder.stop()
            session.close()
    print("0 passed, 1 failed" if failed else "1 passed, 0 failed")
    return 1 if failed else 0


def main(portable, setup, kit, source_dir, probe):
    def scenario(session, recorder, prefix, tmp):
        folder = os.path.join(tmp, INSTALL_FOLDER, "portable")
        shutil.copytree(portable, folder)
        music = os.path.join(folder, "Music")
        os.rename(os.path.join(music, "zvontik.mp3"), os.path.join(music, MELODY))
        app, clock = start(prefix, os.path.join(folder, "zvontik.exe"), folder)
        check_ticking(session, clock, app)
        alarm = int(time.time()) + 12
        texts = clock_texts(alarm)
        set_alarm_by_keyboard(session, clock, texts)
        saved = [open(os.path.join(music, n), "rb").read() for n in ("00.txt", "01.txt", "02.txt")]
        check(saved == [t.encode() for t in texts], f"the typed time is saved as typed ({saved})")
        check_short_form(music, "code page 1252")

        wait_until(alarm + 4, app)
        listen(recorder, alarm, "mixing at 44.1 kHz")
        stop(prefix, app)
        probe_tone(prefix, recorder, probe)
        player_refuses(prefix, os.path.join(folder, "zvontik-player.exe"), tmp)

        # The sound server mixing at 48 kHz, the rate of most Windows devices: the
        # alarm from its files, a few seconds ahead. Started in another folder, as a
        # shortcut without a working folder or the Run box starts it (in system32): the
        # Music beside the program holds its alarm.
        elsewhere = os.path.join(tmp, "elsewhere")
        os.makedirs(elsewhere)
        recorder = ring_on_device(session, recorder, prefix, folder, elsewhere, 48000, 2,
                                  "mixing at 48 kHz, started in another folder")
        check(not os.listdir(elsewhere), "nothing is written into the folder it was started in")
        # A Bluetooth headset in its hands-free mode is a 16 kHz mono device; 22.05 kHz
        # stereo is an old sound card's. The melody is resampled to what it mixes at.
        recorder = ring_on_device(session, recorder, prefix, folder, folder, 16000, 1,
                                  "a 16 kHz mono device")
        recorder = ring_on_device(session, recorder, prefix, folder, folder, 22050, 2,
                                  "a 22.05 kHz device")

        # The installer: its own version block, then a silent install for this user.
        block = open(setup, "rb").read()
        check(all(text.encode("utf-16-le") in block for text in
                  ("ProductVersion\0", "1.0.0.0\0", "Звонтик\0")),
              "the installer's version block names Звонтик 1.0.0.0")
        result = prefix.run(["wine", setup, "/S"], timeout=120)
        check(result.returncode == 0, "the installer runs silently")
        programs = [os.path.join(prefix.folder, "drive_c", "users", user, "AppData", "Local",
                                 "Programs", "Zvontik") for user in os.listdir(
                                     os.path.join(prefix.folder, "drive_c", "users"))]
        installed = next((p for p in programs if os.path.exists(os.path.join(p, "zvontik.exe"))), None)
        check(installed, "it installs the program in the user's Programs folder")
        check(os.path.exists(os.path.join(installed, "Music", "Musica.txt")),
              "with the melody folder and its settings files")
        shortcuts = [os.path.join(r, n) for r, _, names in os.walk(os.path.join(prefix.folder, "drive_c"))
                     for n in names if n == "Звонтик.lnk"]
        check(shortcuts, "and a Start-menu entry")
        user_startup = [s for s in startup_shortcuts(prefix) if os.sep + "users" + os.sep in s]
        check(len(user_startup) == 1 and startup_shortcuts(prefix) == user_startup,
              f"and a shortcut in the user's Startup folder alone ({startup_shortcuts(prefix)})")
        check(not run_values(prefix), "and no Run value")
        app, clock = start(prefix, os.path.join(installed, "zvontik.exe"), installed)
        stop(prefix, app)

        rings_after_sign_in(prefix, recorder, os.path.join(installed, "Music"),
                            "installed for this user", lambda: sign_in(prefix))
        open(os.path.join(installed, "Music", "00.txt"), "wb").write(b"07")
        result = prefix.run(["wine", os.path.join(installed, "uninstall.exe"), "/S"], timeout=120)
        deadline = time.time() + 20  # the uninstaller runs on from a copy of itself
        while os.path.exists(os.path.join(installed, "zvontik.exe")) and time.time() < deadline:
            time.sleep(0.2)
        left = sorted(os.listdir(installed))
        check(left == ["Music"], f"the uninstaller removes the program and leaves Music ({left})")
        check(open(os.path.join(installed, "Music", "00.txt"), "rb").read() == b"07",
              "the user's alarm is kept")
        check(not any(os.path.exists(s) for s in shortcuts), "the Start-menu entry is gone")
        check(not startup_shortcuts(prefix) and not run_values(prefix),
              "nothing of it is left to start at sign-in")

        # Silently without the shortcut; an update keeps it so, /Autostart puts it back,
        # and a reinstall without it takes an existing one away (the switch in any case).
        result = prefix.run(["wine", setup, "/S", "/NoAutostart"], timeout=120)
        check(result.returncode == 0 and os.path.exists(os.path.join(installed, "zvontik.exe")),
              "/S /NoAutostart installs")
        check(not startup_shortcuts(prefix), "with no shortcut in a Startup folder")
        nothing_starts(prefix, "/NoAutostart")
        prefix.run(["wine", setup, "/S"], timeout=120)
        check(not startup_shortcuts(prefix), "an update with /S keeps it without")
        prefix.run(["wine", setup, "/S", "/Autostart"], timeout=120)
        check(len(startup_shortcuts(prefix)) == 1, "a reinstall with /S /Autostart adds the shortcut")
        prefix.run(["wine", setup, "/S", "/noautostart"], timeout=120)
        check(not startup_shortcuts(prefix), "and one with /noautostart takes it away")
        nothing_starts(prefix, "reinstalled with /noautostart")
        prefix.run(["wine", os.path.join(installed, "uninstall.exe"), "/S"], timeout=120)
        deadline = time.time() + 20
        while os.path.exists(os.path.join(installed, "zvontik.exe")) and time.time() < deadline:
            time.sleep(0.2)

        # For everyone: into Program Files, with the menu entry of all users.
        result = prefix.run(["wine", setup, "/S", "/AllUsers"], timeout=120)
        everyone = os.path.join(prefix.folder, "drive_c", "Program Files", "Zvontik")
        check(result.returncode == 0 and os.path.exists(os.path.join(everyone, "zvontik.exe")),
              "with /AllUsers it installs into Program Files")
        menu = os.path.join(prefix.folder, "drive_c", "ProgramData", "Microsoft", "Windows",
                            "Start Menu", "Programs", "Звонтик.lnk")
        check(os.path.exists(menu), "with a menu entry for every user")
        found = startup_shortcuts(prefix)
        check(len(found) == 1 and os.path.dirname(os.path.dirname(found[0])) == os.path.dirname(menu),
              f"and a shortcut in the Startup folder of all users ({startup_shortcuts(prefix)})")
        rings_after_sign_in(prefix, recorder, os.path.join(everyone, "Music"),
                            "installed for everyone", lambda: open_shortcut(prefix, found[0]))
        prefix.run(["wine", os.path.join(everyone, "uninstall.exe"), "/AllUsers", "/S"], timeout=120)
        deadline = time.time() + 20
        while os.path.exists(os.path.join(everyone, "zvontik.exe")) and time.time() < deadline:
            time.sleep(0.2)
        check(sorted(os.listdir(everyone)) == ["Music"] and not os.path.exists(menu),
              "and its uninstaller leaves only Music")
        check(not startup_shortcuts(prefix) and not run_values(prefix),
              "and nothing of it to start at sign-in")

        moved_on_a_russian_system(prefix, recorder, tmp, portable)

    return run_in_wine(kit, scenario)


def check_short_form(music, what):
    """Musica.txt holds the melody's path in its short form: letters every code page has."""
    saved = open(os.path.join(music, "Musica.txt"), "rb").read()
    print(f"{what}: Musica.txt holds {saved!r}")
    check(saved.isascii() and b"~" in saved and b"?" not in saved and b"\\MUSIC\\" in saved.upper()
          and saved.upper().endswith(b".MP3"), f"{what}: the melody's path is saved in its short form")


def moved_on_a_russian_system(prefix, recorder, tmp, portable):
    """Code page 1251, whose best fit would save "Réveil.mp3" as "Reveil.mp3": picked and
    saved, the portable folder moved, the program started again from there: it rings."""
    prefix.use_locale(russian_locale(tmp))
    check(prefix.code_page() == "1251", f"the Russian locale's code page is 1251 ({prefix.code_page()})")
    folder = os.path.join(tmp, "1251", "portable")
    shutil.copytree(portable, folder)
    music = os.path.join(folder, "Music")
    os.rename(os.path.join(music, "zvontik.mp3"), os.path.join(music, "Réveil.mp3"))
    app, clock = start(prefix, os.path.join(folder, "zvontik.exe"), folder)
    # The time is written again below: what matters here is the melody picked.
    set_alarm_by_keyboard(prefix.session, clock, clock_texts(time.time() + 3600))
    check_short_form(music, "code page 1251")
    stop(prefix, app)

    moved = os.path.join(tmp, "1251", "moved")
    shutil.move(folder, moved)
    alarm = int(time.time()) + 15
    write_time_files(os.path.join(moved, "Music"), clock_texts(alarm))
    app, clock = start(prefix, os.path.join(moved, "zvontik.exe"), moved)
    check(alarm - time.time() > 4, "the clock is up before its player is due to start")
    wait_until(alarm + 4, app)
    check(not prefix.session.windows_named("Звонтик"), "code page 1251, folder moved: no box at the alarm")
    listen(recorder, alarm, "code page 1251, folder moved", timed=False)
    stop(prefix, app)


if __name__ == "__main__":
    sys.exit(main(*(os.path.abspath(a) for a in sys.argv[1:6])))
