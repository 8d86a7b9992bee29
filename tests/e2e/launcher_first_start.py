#!/usr/bin/env python3
"""The launcher, started by a new user, makes the data folder with its "Music" folder, the
sample melody and the four settings files; the program opens without an error box; a
second start changes nothing, and a file the user changed stays as the user left it. The
home folder is reached through a link, as it often is: a confirm keeps the sample melody.
Started with the program named, as scripts/run.sh starts it, it writes no autostart entry.
An XDG_DATA_HOME that is not an absolute path is ignored.

Usage: launcher_first_start.py PROGRAM MELODY.mp3 LAUNCHER
"""
import filecmp
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dialog_sets_alarm import DONE_BUTTON, click, open_dialog  # noqa: E402
from xsession import check, end_with_escape, launch, read_text, run_scenario, write_text  # noqa: E402

SETTINGS = ("00.txt", "01.txt", "02.txt", "Musica.txt")


def snapshot(folder):
    return {name: (open(os.path.join(folder, name), "rb").read(),
                   os.stat(os.path.join(folder, name)).st_mtime_ns)
            for name in sorted(os.listdir(folder))}


def scenario(program, melody, launcher):
    def run(session, recorder, tmp):
        home = os.path.join(tmp, "new user")
        os.makedirs(os.path.join(tmp, "disk", "new user"))
        os.symlink(os.path.join(tmp, "disk", "new user"), home)
        env = session.env(LC_ALL="C.UTF-8", HOME=home)
        env.pop("XDG_DATA_HOME", None)
        env.pop("XDG_CONFIG_HOME", None)
        data = os.path.join(home, ".local", "share", "zvontik")
        music = os.path.join(data, "Music")
        command = [launcher, program, melody]
        log = os.path.join(tmp, "program.log")

        app, clock = launch(session, program, tmp, log, command=command, env=env)
        time.sleep(1.0)
        check(not session.windows_named("Звонтик"), "the first start opens without an error box")
        cwd = os.readlink(f"/proc/{app.pid}/cwd")
        # Started in the data folder, the program has entered its "Music" folder.
        check(os.path.realpath(cwd) == os.path.realpath(music),
              f"the program runs in the user's data folder ({cwd})")
        check(filecmp.cmp(os.path.join(music, "zvontik.mp3"), melody, shallow=False),
              "the sample melody is in the Music folder")
        texts = [read_text(os.path.join(music, name)) for name in SETTINGS]
        check(texts == ["12", "0", "0", os.path.join(music, "zvontik.mp3")],
              f"the settings files hold the initial values and the sample melody ({texts})")
        check(not os.path.exists(os.path.join(home, ".config")),
              "started with the program named, the launcher writes no autostart entry")
        open_dialog(session)
        click(session, DONE_BUTTON)
        check(read_text(os.path.join(music, "Musica.txt")) == os.path.join(music, "zvontik.mp3"),
              "a confirm keeps the sample melody, its path as the launcher wrote it")
        end_with_escape(session, clock, app)

        write_text(os.path.join(music, "00.txt"), "07")
        before = snapshot(music)
        time.sleep(0.05)
        app, clock = launch(session, program, tmp, log, command=command, env=env)
        time.sleep(1.0)
        check(not session.windows_named("Звонтик"), "the second start opens without an error box")
        check(snapshot(music) == before, "the second start changes nothing in the Music folder")
        check(read_text(os.path.join(music, "00.txt")) == "07", "the user's hour stays as it was left")
        end_with_escape(session, clock, app)

        # Relative to wherever the program starts, it would name another folder each time.
        other = os.path.join(tmp, "other user")
        os.makedirs(other)
        env = dict(env, HOME=other, XDG_DATA_HOME="relative data")
        app, clock = launch(session, program, tmp, log, command=command, env=env)
        time.sleep(1.0)
        check(not session.windows_named("Звонтик"), "a relative XDG_DATA_HOME: no error box")
        music = os.path.join(other, ".local", "share", "zvontik", "Music")
        check(read_text(os.path.join(music, "Musica.txt")) == os.path.join(music, "zvontik.mp3"),
              "a relative XDG_DATA_HOME is ignored: the data folder is in the home folder")
        check(not os.path.exists(os.path.join(tmp, "relative data")),
              "nothing is made where the program was started")
        end_with_escape(session, clock, app)

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(*(os.path.abspath(a) for a in sys.argv[1:4]))))
