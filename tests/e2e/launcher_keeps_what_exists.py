#!/usr/bin/env python3
"""The launcher never writes over a name that exists, nor through a link. The user's
"Music" folder holds no plain MP3, but where the sample melody or "Musica.txt" would go
stands a link to the user's own song, a dangling link, a folder or a pipe: each is left
as it was, nothing is made where a link points, and the program starts without a box.

Usage: launcher_keeps_what_exists.py PROGRAM MELODY.mp3 LAUNCHER
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import check, end_with_escape, launch, run_scenario, write_time_files  # noqa: E402

SONG = b"ID3\x04\x00 the user's own song, not the sample"


def link_to_song(music, outside):
    song = os.path.join(outside, "my song.mp3")
    with open(song, "wb") as f:
        f.write(SONG)
    os.symlink(song, os.path.join(music, "zvontik.mp3"))


# name: (what to make in Music, given Music and a folder outside it; the names to watch)
CASES = {
    "the sample's name a link to the user's song": (link_to_song, ["zvontik.mp3"]),
    "the sample's name a dangling link": (
        lambda music, outside: os.symlink(os.path.join(outside, "gone.mp3"),
                                          os.path.join(music, "zvontik.mp3")),
        ["zvontik.mp3"]),
    "the sample's name a folder": (
        lambda music, outside: os.mkdir(os.path.join(music, "zvontik.mp3")), ["zvontik.mp3"]),
    "the sample's name a pipe": (
        lambda music, outside: os.mkfifo(os.path.join(music, "zvontik.mp3")), ["zvontik.mp3"]),
    "the melody file a dangling link": (
        lambda music, outside: os.symlink(os.path.join(outside, "chosen.txt"),
                                          os.path.join(music, "Musica.txt")),
        ["Musica.txt"]),
}


def state(path):
    """What stands under a name, and what it holds or points to."""
    if os.path.islink(path):
        return ("link", os.readlink(path))
    if os.path.isdir(path):
        return ("folder", sorted(os.listdir(path)))
    if os.path.exists(path) and not os.path.isfile(path):
        return ("other", None)
    if os.path.isfile(path):
        with open(path, "rb") as f:
            return ("file", f.read())
    return ("missing", None)


def scenario(program, melody, launcher):
    def run(session, recorder, tmp):
        for case, (make, watched) in CASES.items():
            home = os.path.join(tmp, case)
            music = os.path.join(home, "data", "zvontik", "Music")
            outside = os.path.join(home, "outside")
            os.makedirs(music)
            os.makedirs(outside)
            write_time_files(music, ("12", "0", "0"))
            make(music, outside)
            before = {name: state(os.path.join(music, name)) for name in watched}
            outside_before = sorted(os.listdir(outside))
            env = session.env(LC_ALL="C.UTF-8", HOME=home,
                              XDG_DATA_HOME=os.path.join(home, "data"))
            print(f"-- {case}")
            app, clock = launch(session, program, tmp, os.path.join(tmp, "program.log"),
                                command=[launcher, program, melody], env=env)
            time.sleep(1.0)
            check(not session.windows_named("Звонтик"), "the program starts without an error box")
            for name in watched:
                check(state(os.path.join(music, name)) == before[name], f"{name} is as it was")
            check(sorted(os.listdir(outside)) == outside_before,
                  "nothing was made or changed where a link points")
            if case.endswith("the user's song"):
                with open(os.path.join(outside, "my song.mp3"), "rb") as f:
                    check(f.read() == SONG, "the user's song is untouched")
            check(not [n for n in os.listdir(music) if n.startswith(".")],
                  "nothing is left behind in the Music folder")
            end_with_escape(session, clock, app)

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(*(os.path.abspath(a) for a in sys.argv[1:4]))))
