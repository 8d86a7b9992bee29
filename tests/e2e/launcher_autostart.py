#!/usr/bin/env python3
"""The installed launcher, started as the menu starts it (no arguments), writes the
user's autostart entry on a first start: valid for desktop-file-validate, its command,
un-quoted and run as a session runs it, starts the clock in the user's data folder with
no error box, and an alarm set before the "logout" rings after it. A second start leaves
an entry the user turned off (Hidden=true) or deleted as the user left it; whatever stands
under the entry's name on a first start is never written over; a folder that can't be
made costs the entry and never the clock. Prefixes with blanks and quoting signs, a
relative start and a relative or empty XDG_CONFIG_HOME.

Usage: launcher_autostart.py CMAKE BUILD_DIR
"""
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (check, clock_texts, end_with_escape, launch, need, rings_on_the_second,  # noqa: E402
                      run_scenario, wait_for_window, write_time_files)

ENTRY = "org.example.Zvontik.desktop"
CLOCK = "Часы с будильником"
# The alarm's onset, as in alarm_rings.py.
ALLOWED_ONSET = 0.12
# Outside double quotes these can't stand in an Exec value.
RESERVED = set(" \t\n\"'\\><~|&;$*?#()`")


def unescape_string(value):
    """A desktop entry's string value: \\s, \\n, \\t, \\r and \\\\."""
    out, i = "", 0
    while i < len(value):
        if value[i] == "\\":
            out += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}[value[i + 1]]
            i += 2
        else:
            out += value[i]
            i += 1
    return out


def exec_argv(value):
    """The Exec value split and un-quoted as a desktop session does, %% made %."""
    text = unescape_string(value)
    args, arg, i = [], None, 0
    while i < len(text):
        c = text[i]
        if c == '"':
            arg = arg or ""
            i += 1
            while text[i] != '"':
                if text[i] == "\\":
                    if text[i + 1] not in '"`$\\':
                        raise ValueError(f"a backslash before {text[i + 1]!r} in quotes")
                    i += 1
                arg += text[i]
                i += 1
            i += 1
        elif c == " ":
            if arg is not None:
                args.append(arg)
            arg = None
            i += 1
        elif c in RESERVED:
            raise ValueError(f"{c!r} outside quotes")
        else:
            arg = (arg or "") + c
            i += 1
    if arg is not None:
        args.append(arg)

    def field_code(match):
        if match.group(1) != "%":
            raise ValueError(f"a field code %{match.group(1)}")
        return "%"
    return [re.sub("%(.)", field_code, a) for a in args]


def read_entry(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    check(lines[0] == "[Desktop Entry]", "the entry starts with its group")
    return dict(line.split("=", 1) for line in lines[1:] if line and not line.startswith("#"))


def validate(path):
    result = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
    check(result.returncode == 0 and not result.stdout.strip(),
          f"desktop-file-validate accepts the entry ({result.stdout.strip()})")


GENERATOR = "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator"


def autostart_units(env, tmp):
    """What systemd's XDG autostart generator makes of the user's autostart folder, as a
    systemd session starts it at login: {unit name: its ExecStart}. It applies the
    autostart rules (Hidden, TryExec, OnlyShowIn, ...) itself."""
    env = dict(env)
    # Not absolute: ignored, as the base directory rules say (the generator would use it).
    if not os.path.isabs(env.get("XDG_CONFIG_HOME", "")):
        env.pop("XDG_CONFIG_HOME", None)
    out = os.path.join(tmp, "generated")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    result = subprocess.run([GENERATOR, out, out, out], capture_output=True, text=True,
                            env=dict(env, XDG_CONFIG_DIRS=os.path.join(tmp, "no system autostart"),
                                     SYSTEMD_LOG_LEVEL="debug"), timeout=30)
    units = {}
    for name in os.listdir(out):
        if name.endswith(".service"):
            with open(os.path.join(out, name)) as f:
                units[name] = [line.split("=", 1)[1] for line in f.read().splitlines()
                               if line.startswith("ExecStart=")]
    return units, result.stderr


def gio_launch(session, entry, env, tmp):
    """GLib's own reading of the entry, as GNOME's session starts it; the pid of the clock
    window it brings up, or None with what gio said."""
    # What it starts keeps gio's output: files, not a pipe read to its end.
    said = os.path.join(tmp, "gio.log")
    with open(os.path.join(tmp, "program.log"), "a") as log, open(said, "w") as err:
        launched = subprocess.run(["gio", "launch", entry], cwd="/", env=env, stdout=log,
                                  stderr=err, timeout=30)
    if launched.returncode != 0:
        with open(said) as err:
            return None, err.read().strip()
    windows = wait_for_window(session, CLOCK, timeout=10)
    check(windows, "started by GLib, the clock window is shown")
    return int(session.xdotool("getwindowpid", windows[0])[0]), windows[0]


def end_launched(session, pid, window):
    session.xdotool("windowfocus", "--sync", window)
    session.xdotool("key", "Escape")
    deadline = time.time() + 10
    while os.path.exists(f"/proc/{pid}") and time.time() < deadline:
        time.sleep(0.05)
    check(not os.path.exists(f"/proc/{pid}"), "Esc ends it")


def install(cmake, build, prefix):
    result = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                            capture_output=True, text=True)
    check(result.returncode == 0, f"installed into «{prefix}» {result.stderr[-500:]}")
    return os.path.join(prefix, "bin", "zvontik-launch")


def stat_of(path):
    """What stands under a name, never followed through a link."""
    st = os.lstat(path)
    content = os.readlink(path) if os.path.islink(path) else (
        sorted(os.listdir(path)) if os.path.isdir(path) else open(path, "rb").read())
    return st.st_mode, st.st_ino, st.st_mtime_ns, content


def scenario(cmake, build):
    def run(session, recorder, tmp):
        need("desktop-file-validate", "gio", GENERATOR)
        count = [0]

        def user(config_home=None):
            """A fresh home of a new user; XDG_CONFIG_HOME as given (None: unset)."""
            count[0] += 1
            home = os.path.join(tmp, f"user {count[0]}")
            os.makedirs(home)
            env = session.env(LC_ALL="C.UTF-8", HOME=home)
            for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME"):
                env.pop(name, None)
            if config_home is not None:
                env["XDG_CONFIG_HOME"] = config_home
            data = os.path.join(home, ".local", "share", "zvontik")
            return home, env, data

        def start(command, cwd, env, data):
            """The clock started by `command`: no box, in the user's data folder."""
            log = os.path.join(tmp, "program.log")
            app, clock = launch(session, None, cwd, log, command=command, env=env)
            time.sleep(1.0)
            check(not session.windows_named("Звонтик"), "it opens without an error box")
            cwd = os.readlink(f"/proc/{app.pid}/cwd")
            check(os.path.realpath(cwd) == os.path.realpath(os.path.join(data, "Music")),
                  f"the clock runs in the user's data folder ({cwd})")
            return app, clock

        def first_start(launcher, cwd, env, data, entry):
            app, clock = start([launcher], cwd, env, data)
            end_with_escape(session, clock, app)
            check(os.path.isfile(entry) and not os.path.islink(entry),
                  f"a first start writes the autostart entry {entry}")
            validate(entry)
            keys = read_entry(entry)
            check(keys.get("Type") == "Application" and keys.get("Name[ru]") == "Звонтик"
                  and keys.get("Icon") == "zvontik" and keys.get("Terminal") == "false"
                  and "Hidden" not in keys, f"an application entry, shown and on ({keys})")
            argv = exec_argv(keys["Exec"])
            absolute = os.path.normpath(os.path.join(cwd, launcher))
            # GLib refuses an entry whose program's path holds a %: that launcher is run by sh.
            check(argv == ([absolute] if "%" not in absolute else ["/bin/sh", absolute]),
                  f"its command is the launcher by its absolute path, alone ({argv})")
            check(unescape_string(keys.get("TryExec", "")) == absolute,
                  f"TryExec names the launcher ({keys.get('TryExec')})")
            # systemd's generator unescapes a quoted word twice: a \ in the path is beyond it.
            if "\\" not in absolute:
                units, said = autostart_units(env, tmp)
                check(len(units) == 1 and len(list(units.values())[0]) == 1,
                      f"systemd's autostart generator makes one unit of it ({units}; {said[-300:]})")
            left = [n for n in os.listdir(os.path.dirname(entry)) if n != ENTRY]
            check(not left, f"nothing else is left in the autostart folder ({left})")
            return argv

        # A prefix with a blank and Cyrillic letters, as the user chose it.
        launcher = install(cmake, build, os.path.join(tmp, "мой софт", "zvontik prefix"))
        # Nothing system-wide: the install starts no clock for users who never started it.
        system_wide = [os.path.join(root, name) for root, folders, names in
                       os.walk(os.path.join(tmp, "мой софт")) for name in folders + names
                       if "autostart" in name]
        check(not system_wide, f"the install holds no autostart entry ({system_wide})")

        # The whole night: a first start from the menu, an alarm set, the clock ended
        # with the session, the entry's command run as the next session runs it.
        home, env, data = user()
        entry = os.path.join(home, ".config", "autostart", ENTRY)
        argv = first_start(launcher, tmp, env, data, entry)
        music = os.path.join(data, "Music")
        # Ahead by more than a start takes, so the player is prepared in time.
        alarm = int(time.time()) + 7
        write_time_files(music, clock_texts(alarm))
        app, clock = start(argv, "/", env, data)
        rings_on_the_second(session, recorder, app, alarm, ALLOWED_ONSET)
        end_with_escape(session, clock, app)

        pid, window = gio_launch(session, entry, env, tmp)
        check(pid, f"gio launch runs the entry ({window})")
        check(os.path.realpath(os.readlink(f"/proc/{pid}/cwd")) == os.path.realpath(music),
              "in the user's data folder")
        check(not session.windows_named("Звонтик"), "with no error box")
        end_launched(session, pid, window)

        # The desktop's startup settings turn it off with Hidden=true: kept as it is.
        with open(entry, "a", encoding="utf-8") as f:
            f.write("Hidden=true\n")
        check(autostart_units(env, tmp)[0] == {}, "turned off, the session starts nothing")
        before = stat_of(entry)
        app, clock = start([launcher], tmp, env, data)
        end_with_escape(session, clock, app)
        check(stat_of(entry) == before, "a second start leaves the entry turned off as it was")
        # Deleted: never brought back.
        os.remove(entry)
        app, clock = start([launcher], tmp, env, data)
        end_with_escape(session, clock, app)
        check(os.listdir(os.path.dirname(entry)) == [], "a second start doesn't bring a deleted entry back")

        # Every sign the Exec value quotes or escapes, in the prefix (CMake installs into
        # no such folder; the installed tree moves, as it finds its parts relatively).
        odd_prefix = os.path.join(tmp, 'a "b" $c `d` \\e 100% f')
        shutil.copytree(os.path.dirname(os.path.dirname(launcher)), odd_prefix, symlinks=True)
        odd = os.path.join(odd_prefix, "bin", "zvontik-launch")
        home, env, data = user()
        odd_entry = os.path.join(home, ".config", "autostart", ENTRY)
        argv = first_start(odd, tmp, env, data, odd_entry)
        app, clock = start(argv, "/", env, data)
        end_with_escape(session, clock, app)
        pid, window = gio_launch(session, odd_entry, env, tmp)
        check(pid, f"gio launch runs the entry whose path holds every sign ({window})")
        end_launched(session, pid, window)
        shutil.rmtree(odd_prefix)

        # A % alone in the prefix, as GLib and systemd's generator both read the entry;
        # then the package removed: the session skips the entry, not fail at every login.
        percent_prefix = os.path.join(tmp, "скидка 100% prefix")
        shutil.copytree(os.path.dirname(os.path.dirname(launcher)), percent_prefix, symlinks=True)
        home, env, data = user()
        percent_entry = os.path.join(home, ".config", "autostart", ENTRY)
        first_start(os.path.join(percent_prefix, "bin", "zvontik-launch"), tmp, env, data, percent_entry)
        pid, window = gio_launch(session, percent_entry, env, tmp)
        check(pid, f"gio launch runs the entry whose path holds a % ({window})")
        end_launched(session, pid, window)
        shutil.rmtree(percent_prefix)
        units, said = autostart_units(env, tmp)
        check(units == {}, f"with the launcher gone, systemd's generator skips the entry ({units})")
        pid, said = gio_launch(session, percent_entry, env, tmp)
        check(pid is None, f"and GLib refuses it ({said})")

        # XDG_CONFIG_HOME absolute, empty or relative; the launcher started by a relative
        # path from its prefix.
        prefix = os.path.dirname(os.path.dirname(launcher))
        for config_home, where in ((os.path.join(tmp, "own config"), os.path.join(tmp, "own config")),
                                   ("", None), ("relative/config", None)):
            home, env, data = user(config_home)
            entry = os.path.join(where or os.path.join(home, ".config"), "autostart", ENTRY)
            print(f"XDG_CONFIG_HOME={config_home!r}:")
            argv = first_start(os.path.join("bin", "zvontik-launch"), prefix, env, data, entry)
            check(not os.path.exists(os.path.join(prefix, "relative")),
                  "nothing is written beside the folder it was started in")
            if where:
                check(not os.path.exists(os.path.join(home, ".config")), "nor in ~/.config")

        # Whatever stands under the entry's name on a first start stays as it was.
        def user_file(path):
            with open(path, "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=Mine\nExec=true\n")

        def link_to_file(path):
            target = path + ".mine"
            user_file(target)
            os.symlink(os.path.basename(target), path)

        def dangling_link(path):
            os.symlink(os.path.join(os.path.dirname(path), "nowhere", "entry"), path)

        def folder(path):
            os.mkdir(path)
            open(os.path.join(path, "inside"), "w").close()

        for what, make in (("a file of the user's", user_file), ("a link to a file", link_to_file),
                           ("a dangling link", dangling_link), ("a folder", folder)):
            home, env, data = user()
            autostart = os.path.join(home, ".config", "autostart")
            os.makedirs(autostart)
            entry = os.path.join(autostart, ENTRY)
            make(entry)
            names = sorted(os.listdir(autostart))
            before = stat_of(entry)
            # Where a link leads: a file to keep, or nothing, to stay nothing.
            target = os.path.realpath(entry)
            target_before = stat_of(target) if os.path.lexists(target) else None
            print(f"{what} under the entry's name:")
            app, clock = start([launcher], tmp, env, data)
            end_with_escape(session, clock, app)
            check(stat_of(entry) == before and sorted(os.listdir(autostart)) == names,
                  f"{what} stays as it was, and nothing is added beside it")
            check((stat_of(target) if os.path.lexists(target) else None) == target_before,
                  "and nothing is written through it")

        # No autostart folder can be made: the clock starts all the same, and says why.
        home, env, data = user()
        os.makedirs(os.path.join(home, ".config"))
        open(os.path.join(home, ".config", "autostart"), "w").close()
        log = os.path.join(tmp, "program.log")
        size = os.path.getsize(log)
        app, clock = start([launcher], tmp, env, data)
        end_with_escape(session, clock, app)
        with open(log, encoding="utf-8", errors="replace") as f:
            f.seek(size)
            said = f.read()
        check("zvontik-launch: no autostart entry" in said,
              f"the launcher says on its error output why there is no entry ({said.strip()})")
        check(os.path.isfile(os.path.join(home, ".config", "autostart")), "the file is left as it was")

        # Started with the program named, as scripts/run.sh does: no entry.
        home, env, data = user()
        share = os.path.join(os.path.dirname(os.path.dirname(launcher)), "share", "zvontik")
        app, clock = start([launcher, os.path.join(prefix, "bin", "zvontik"),
                            os.path.join(share, "zvontik.mp3")], tmp, env, data)
        end_with_escape(session, clock, app)
        check(not os.path.exists(os.path.join(home, ".config")),
              "started with the program named, the launcher writes no autostart entry")
        shutil.rmtree(os.path.join(tmp, "мой софт"))

    return run


if __name__ == "__main__":
    sys.exit(run_scenario(scenario(sys.argv[1], os.path.abspath(sys.argv[2]))))
