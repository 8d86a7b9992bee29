#!/usr/bin/env python3
"""The installed launcher, started as the menu starts it, finishes what a first start left
undone and never brings back what the user removed.

- A data folder on a full disk (a small tmpfs of the test's own; where no file system can
  be mounted, a file-size limit of 0): the first start stops with a box at the sample, at
  "Musica.txt", "00.txt", "01.txt" or "02.txt"; once space is freed the next start writes
  what is missing, leaves what was written as it was, writes the autostart entry and
  opens with no box. The autostart folder on a full disk: the clock starts without the
  entry, and the next start writes it.
- A "Music" folder the user made first, with a song: its missing files are written (the
  song chosen, no sample added) and the entry too, with no box.
- The entry deleted, then the data folder moved away: neither brings it back. A data
  folder from an earlier version's finished first start, whose entry the user deleted:
  not brought back either.

Usage: launcher_finishes_first_start.py CMAKE BUILD_DIR
"""
import os
import resource
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (check, children_of, end_with_escape, launch, read_text, run_scenario,  # noqa: E402
                      wait_for_window, write_text)

ENTRY = "org.example.Zvontik.desktop"
PAGE = 4096
SETTINGS = ("Musica.txt", "00.txt", "01.txt", "02.txt")


def stat_of(path):
    st = os.lstat(path)
    with open(path, "rb") as f:
        return st.st_ino, st.st_mtime_ns, f.read()


def install(cmake, build, prefix):
    result = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                            capture_output=True, text=True)
    check(result.returncode == 0, f"installed into «{prefix}» {result.stderr[-500:]}")
    return os.path.join(prefix, "bin", "zvontik-launch")


class SmallDisk:
    """A tmpfs mounted in the test's folder, filled up to `room` pages."""

    def __init__(self, path):
        self.path = path
        os.makedirs(path)
        self.mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m,mode=755", "tmpfs", path],
                                      capture_output=True).returncode == 0
        self.filler = os.path.join(path, "filler")

    def leave(self, pages):
        """Fills the disk so that `pages` pages are free."""
        open(self.filler, "wb").close()
        st = os.statvfs(self.path)
        size = st.f_bavail * st.f_frsize - pages * PAGE
        with open(self.filler, "wb") as f:
            f.write(b"\0" * size)
        st = os.statvfs(self.path)
        check(st.f_bavail * st.f_frsize == pages * PAGE, f"the disk has {pages} pages free")

    def free(self):
        os.remove(self.filler)

    def close(self):
        if self.mounted:
            subprocess.run(["umount", "-l", self.path], check=False)


def scenario(cmake, build):
    def run(session, recorder, tmp):
        launcher = install(cmake, build, os.path.join(tmp, "prefix"))
        sample = os.path.join(tmp, "prefix", "share", "zvontik", "zvontik.mp3")
        sample_pages = -(-os.path.getsize(sample) // PAGE)
        log = os.path.join(tmp, "program.log")
        count = [0]

        def user(data_home=None, config_home=None):
            count[0] += 1
            home = os.path.join(tmp, f"user {count[0]}")
            os.makedirs(home)
            env = session.env(LC_ALL="C.UTF-8", HOME=home)
            for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"):
                env.pop(name, None)
            if data_home:
                env["XDG_DATA_HOME"] = data_home
            if config_home:
                env["XDG_CONFIG_HOME"] = config_home
            music = os.path.join(data_home or os.path.join(home, ".local", "share"), "zvontik", "Music")
            entry = os.path.join(config_home or os.path.join(home, ".config"), "autostart", ENTRY)
            return env, music, entry

        def starts(env, music, what):
            app, clock = launch(session, None, tmp, log, command=[launcher], env=env)
            time.sleep(1.0)
            check(not session.windows_named("Звонтик"), f"{what}: the clock opens with no box")
            end_with_escape(session, clock, app)

        def stops_with_box(env, limit=None):
            def limited():
                if limit is not None:
                    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
            started = subprocess.Popen([launcher], cwd=tmp, env=env, stderr=subprocess.PIPE,
                                       text=True, preexec_fn=limited)
            session.apps.append(started)
            boxes = wait_for_window(session, "Звонтик", timeout=15)
            check(len(boxes) == 1, "the first start shows a box")
            check(not session.windows_named("Часы с будильником"), "the clock is not started")
            for helper in children_of(started.pid):
                os.kill(helper, 15)
            check(started.wait(timeout=5) == 1, "the launcher ends with a failure")
            return started.stderr.read()

        def full_disk_first_start(disk, stop, written, limit=None):
            env, music, entry = user(data_home=os.path.join(disk.path, f"data {count[0] + 1}"))
            print(f"-- the data folder's disk full at {stop}")
            said = stops_with_box(env, limit)
            words = "Не удалось положить мелодию" if stop == "zvontik.mp3" else f"/{stop}»"
            check(words in said, f"it says what it could not write ({said.strip()})")
            there = sorted(n for n in os.listdir(music) if not n.startswith("."))
            check(there == sorted(written), f"it stopped there, with {there}")
            check(not os.path.exists(entry), "and wrote no autostart entry")
            before = {name: stat_of(os.path.join(music, name)) for name in written}
            if limit is None:
                disk.free()
            starts(env, music, "space freed, the next start")
            for name in written:
                check(stat_of(os.path.join(music, name)) == before[name], f"{name} is as it was")
            texts = [read_text(os.path.join(music, name)) for name in SETTINGS]
            check(texts == [os.path.join(music, "zvontik.mp3"), "12", "0", "0"],
                  f"the missing files are written with the first values ({texts})")
            check(not [n for n in os.listdir(music) if n.startswith(".")], "nothing is left behind")
            check(os.path.isfile(entry), "the autostart entry is written")

        disk = SmallDisk(os.path.join(tmp, "disk"))
        try:
            if disk.mounted:
                order = ["zvontik.mp3", "Musica.txt", "00.txt", "01.txt", "02.txt"]
                for i, stop in enumerate(order):
                    # The sample takes its pages, each settings file one.
                    pages = sample_pages - 1 if i == 0 else sample_pages + i - 1
                    disk.leave(pages)
                    full_disk_first_start(disk, stop, order[:i])

                # The autostart folder on the full disk: the clock starts all the same.
                disk.leave(0)
                env, music, entry = user(config_home=os.path.join(disk.path, "config"))
                print("-- the autostart folder's disk full")
                starts(env, music, "a first start")
                check(not os.path.exists(entry), "no entry could be written")
                disk.free()
                starts(env, music, "space freed, the next start")
                check(os.path.isfile(entry), "the autostart entry is written now")
            else:
                print("no tmpfs can be mounted here: a file-size limit of 0 instead")
                os.rmdir(disk.path)
                os.makedirs(disk.path)
                full_disk_first_start(disk, "zvontik.mp3", [], limit=0)
        finally:
            disk.close()

        # A Music folder the user made first, with a song.
        env, music, entry = user()
        os.makedirs(music)
        song = os.path.join(music, "Моя песня.mp3")
        shutil.copy(sample, song)
        write_text(os.path.join(music, "notes.txt"), "the user's")
        print("-- a Music folder the user made, with a song")
        starts(env, music, "the first start")
        texts = [read_text(os.path.join(music, name)) for name in SETTINGS]
        check(texts == [song, "12", "0", "0"], f"its missing files are written, the song chosen ({texts})")
        check(sorted(os.listdir(music)) == sorted(["Моя песня.mp3", "notes.txt", *SETTINGS]),
              "no sample is added beside the user's song")
        check(os.path.isfile(entry), "the autostart entry is written")

        # Deleted: never brought back, not by a second start nor by a data folder moved away.
        os.remove(entry)
        starts(env, music, "with the entry deleted")
        check(not os.path.exists(entry), "the deleted entry is not brought back")
        os.rename(os.path.dirname(music), os.path.dirname(music) + " moved")
        starts(env, music, "with the data folder moved away")
        check(os.path.isfile(os.path.join(music, "00.txt")), "a new data folder is made")
        check(not os.path.exists(entry), "the deleted entry is still not brought back")

        # An earlier version's finished first start, its entry deleted by the user: the
        # folder holds its files, and nothing outside it says the entry was written.
        env, music, entry = user()
        os.makedirs(music)
        shutil.copy(sample, os.path.join(music, "zvontik.mp3"))
        for name, text in zip(SETTINGS, (os.path.join(music, "zvontik.mp3"), "12", "0", "0")):
            write_text(os.path.join(music, name), text)
        print("-- an earlier version's data folder, its entry deleted")
        starts(env, music, "the start")
        check(not os.path.exists(entry), "the entry the user deleted is not brought back")

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(sys.argv[1], os.path.abspath(sys.argv[2]))))
