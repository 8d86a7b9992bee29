#!/usr/bin/env python3
"""One clock per user, without holes. Each case in a session of its own:

stopped        the running clock is stopped (SIGSTOP): a second start can't reach it; it
               says so in a box and on its error output, naming the clock's process, and
               ends with a failure; the stopped clock, continued, runs on alone.
other_machine  the lock was written by a clock on another computer that shares the
               folder: the same, naming that computer and the lock file, which is kept.
abandoned      the lock names no holder (empty: its clock ended before writing it), or a
               holder on this computer that has ended: the start takes it over.
runtime_dir    a clock started without XDG_RUNTIME_DIR beside one started with it (in a
               mount namespace of the test's own, where /run/user/UID is a fresh tmpfs
               folder): both find the same lock, either way round. Without /run/user/UID
               both use the temp folder's "zvontik-UID", made private; one made by
               someone else, open to all, is never used.

Usage: single_instance_holes.py CASE PROGRAM
"""
import os
import shutil
import signal
import stat
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import (check, dismiss_box, end_with_escape, launch, make_home, run_scenario,  # noqa: E402
                      wait_for_window, write_time_files)

CLOCK = "Часы с будильником"
KEY = "org.example.Zvontik"
# The second start's three seconds, and time to spare on a busy machine.
REACH = 3.0


def clock_home(tmp):
    """A start folder whose melody folder holds the first values: the clock opens with no box."""
    home, music = make_home(tmp)
    write_time_files(music, ("12", "0", "0"))
    return home


def start(session, program, cwd, env, log):
    out = open(log, "a")
    proc = subprocess.Popen([program], cwd=cwd, env=env, stdout=out, stderr=subprocess.PIPE, text=True)
    session.apps.append(proc)
    return proc


def unreachable(session, program, home, log, env, says, shot=None):
    """A second start that can't reach the holder: one box within the reach time and its
    start, the words on the error output, and a failure once OK is pressed."""
    started = time.monotonic()
    second = start(session, program, home, env, log)
    boxes = wait_for_window(session, "Звонтик", timeout=REACH + 10)
    took = time.monotonic() - started
    check(len(boxes) == 1, f"the second start shows one box (after {took:.1f} s)")
    check(took >= REACH - 0.2, "only once it has tried for the reach time")
    if shot:
        session.screenshot(shot)
    dismiss_box(session, boxes[0])
    check(second.wait(timeout=10) == 1, f"the second start ends with a failure ({second.returncode})")
    said = second.stderr.read()
    for words in says:
        check(words in said, f"its error output says «{words}» ({said.strip()!r})")
    check(len(session.windows_named(CLOCK)) <= 1, "no second clock window")


def lock_text(pid, host, host_id):
    """A lock file as QLockFile writes it: pid, program, host name, machine id, boot id."""
    return f"{pid}\nzvontik\n{host}\n{host_id}\n{'0' * 32}\n"


def machine_id():
    for path in ("/etc/machine-id", "/var/lib/dbus/machine-id"):
        try:
            with open(path) as f:
                return f.read().strip()
        except OSError:
            pass
    return ""


def stopped(program, shot):
    def run(session, recorder, tmp):
        log = os.path.join(tmp, "program.log")
        home = clock_home(tmp)
        app, clock = launch(session, program, home, log)
        os.kill(app.pid, signal.SIGSTOP)
        try:
            unreachable(session, program, home, log, session.env(LC_ALL="C.UTF-8"),
                        ["Звонтик уже запущен, но не отвечает", f"(процесс {app.pid})"], shot)
        finally:
            os.kill(app.pid, signal.SIGCONT)
        time.sleep(0.5)
        check(app.poll() is None and len(session.windows_named(CLOCK)) == 1,
              "continued, the clock runs on, alone")
        end_with_escape(session, clock, app)
    return run


def other_machine(program):
    def run(session, recorder, tmp):
        log = os.path.join(tmp, "program.log")
        home = clock_home(tmp)
        lock = os.path.join(session.runtime, KEY + ".lock")
        # A process of the other computer may have any pid, ours included.
        text = lock_text(os.getpid(), "other-machine", "f" * 32)
        with open(lock, "w") as f:
            f.write(text)
        unreachable(session, program, home, log, session.env(LC_ALL="C.UTF-8"),
                    ["на другом компьютере («other-machine»)", lock])
        with open(lock) as f:
            check(f.read() == text, "the other computer's lock is kept as it was")
        check(not session.windows_named(CLOCK), "no clock is started")
    return run


def abandoned(program):
    def run(session, recorder, tmp):
        log = os.path.join(tmp, "program.log")
        home = clock_home(tmp)
        lock = os.path.join(session.runtime, KEY + ".lock")
        gone = subprocess.Popen(["true"])
        gone.wait()
        cases = {
            "an empty lock, its clock ended before writing it": "",
            "a lock of this computer's clock that has ended":
                lock_text(gone.pid, os.uname().nodename, machine_id()),
        }
        for case, text in cases.items():
            print(f"-- {case}")
            with open(lock, "w") as f:
                f.write(text)
            # Made a while ago, as such a lock always was.
            old = time.time() - 120
            os.utime(lock, (old, old))
            app, clock = launch(session, program, home, log)
            check(not session.windows_named("Звонтик"), "the start takes the lock over, no box")
            with open(lock) as f:
                check(f.read().split("\n")[0] == str(app.pid), "the lock now names the new clock")
            end_with_escape(session, clock, app)
    return run


def runtime_dir(program):
    def run(session, recorder, tmp):
        log = os.path.join(tmp, "program.log")
        home = clock_home(tmp)
        uid = os.geteuid()
        run_user = f"/run/user/{uid}"
        temp = os.path.join(tmp, "temp")
        os.makedirs(temp)

        def env(with_variable, runtime=run_user):
            e = session.env(LC_ALL="C.UTF-8", TMPDIR=temp)
            if with_variable:
                e["XDG_RUNTIME_DIR"] = runtime
            else:
                e.pop("XDG_RUNTIME_DIR")
            return e

        def one_clock(first_env, second_env):
            app, clock = launch(session, program, home, log, env=first_env)
            with open(log, "a") as out:
                second = subprocess.run([program], cwd=home, env=second_env, stdout=out,
                                        stderr=subprocess.STDOUT, timeout=30)
            check(second.returncode == 0, f"the second start ends by itself with 0 ({second.returncode})")
            check(len(session.windows_named(CLOCK)) == 1, "there is one clock window")
            end_with_escape(session, clock, app)

        os.makedirs(run_user, mode=0o700)
        for first, second in ((True, False), (False, True)):
            print(f"-- with /run/user/{uid}: first {'with' if first else 'without'} "
                  f"XDG_RUNTIME_DIR, then {'with' if second else 'without'}")
            one_clock(env(first), env(second))
        check(f"zvontik-{uid}" not in os.listdir(temp), "no folder of its own in the temp folder")

        # A variable naming another user's or an open folder is no runtime folder.
        open_folder = os.path.join(tmp, "open")
        os.makedirs(open_folder)
        os.chmod(open_folder, 0o777)
        print("-- XDG_RUNTIME_DIR open to all, beside one with /run/user/UID")
        one_clock(env(True), env(True, open_folder))
        check(not [n for n in os.listdir(open_folder) if n.startswith(KEY)],
              "nothing is put in a folder open to all")

        shutil.rmtree(run_user)
        print(f"-- without /run/user/{uid}")
        one_clock(env(False), env(False))
        own = os.path.join(temp, f"zvontik-{uid}")
        st = os.lstat(own)
        check(stat.S_ISDIR(st.st_mode) and st.st_uid == uid and stat.S_IMODE(st.st_mode) == 0o700,
              f"the temp folder's zvontik-{uid} is the user's own, private ({oct(st.st_mode)})")

        # Made open to all before the clock came: not its lock's place.
        shutil.rmtree(own)
        os.mkdir(own)
        os.chmod(own, 0o777)
        print(f"-- zvontik-{uid} open to all")
        app, clock = launch(session, program, home, log, env=env(False))
        check(not os.listdir(own), "the clock puts nothing in it")
        end_with_escape(session, clock, app)
    return run


def in_own_run_user(argv):
    """Runs this script again in a mount namespace whose /run/user is a tmpfs of its own,
    so /run/user/UID can be made without touching the machine's."""
    if os.environ.get("ZVONTIK_OWN_RUN_USER"):
        base = "/run/user" if os.path.isdir("/run/user") else "/run"
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", base], check=True)
        os.makedirs("/run/user", exist_ok=True)
        return None
    unshare = ["unshare", "--mount", "--propagation", "private"]
    if os.geteuid() != 0:
        unshare.insert(1, "--map-root-user")
    probe = subprocess.run(unshare + ["true"], capture_output=True)
    if probe.returncode != 0:
        print("skipped: no mount namespace may be made here "
              f"({probe.stderr.decode().strip()})")
        return 0
    return subprocess.run(unshare + [sys.executable] + argv,
                          env=dict(os.environ, ZVONTIK_OWN_RUN_USER="1")).returncode


if __name__ == "__main__":
    case, program = sys.argv[1], os.path.abspath(sys.argv[2])
    shot = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None
    if case == "runtime_dir":
        status = in_own_run_user([os.path.abspath(__file__), case, program])
        if status is not None:
            sys.exit(status)
    scenarios = {"stopped": lambda: stopped(program, shot), "other_machine": lambda: other_machine(program),
                 "abandoned": lambda: abandoned(program), "runtime_dir": lambda: runtime_dir(program)}
    sys.exit(run_scenario(scenarios[case]()))
