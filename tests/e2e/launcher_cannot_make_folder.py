#!/usr/bin/env python3
"""When the launcher can't make the "Music" folder (a plain file or a dangling link stands
there), it says why in a box the desktop user sees, and ends without starting the clock.

Usage: launcher_cannot_make_folder.py PROGRAM MELODY.mp3 LAUNCHER [SHOT.png]
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import check, children_of, run_scenario, wait_for_window  # noqa: E402

CASES = {
    "a plain file": lambda music: open(music, "w").close(),
    "a dangling link": lambda music: os.symlink(music + ".gone", music),
}


def scenario(program, melody, launcher, shot):
    def run(session, recorder, tmp):
        for case, make in CASES.items():
            home = os.path.join(tmp, case)
            data = os.path.join(home, ".local", "share", "zvontik")
            os.makedirs(data)
            music = os.path.join(data, "Music")
            make(music)
            env = session.env(LC_ALL="C.UTF-8", HOME=home)
            env.pop("XDG_DATA_HOME", None)
            started = subprocess.Popen([launcher, program, melody], env=env,
                                       stderr=subprocess.PIPE, text=True)
            session.apps.append(started)
            shown = time.monotonic()
            boxes = wait_for_window(session, "Звонтик", timeout=15)
            shown = time.monotonic() - shown
            if not boxes:
                state = "runs" if started.poll() is None else f"ended with {started.returncode}"
                helpers = [open(f"/proc/{pid}/cmdline").read().replace("\0", " ")
                           for pid in children_of(started.pid)]
                print(f"no box: the launcher {state}, its helpers {helpers}, "
                      f"the windows {session.xdotool('search', '--name', '.')}")
            check(len(boxes) == 1, f"{case} where Music belongs: a box says why "
                                   f"(after {shown:.1f} s)")
            check(not session.windows_named("Часы с будильником"), "the clock is not started")
            if shot and case == "a plain file":
                session.screenshot(shot)
            for helper in children_of(started.pid):
                os.kill(helper, 15)
            check(started.wait(timeout=5) == 1, "the launcher ends with a failure")
            said = started.stderr.read()
            check(music in said, f"its error output names the folder ({said.strip()})")
            check(not os.path.isdir(music), "nothing was put in the way of the user's file")
            time.sleep(0.2)

    return run


if __name__ == "__main__":
    picture = os.path.abspath(sys.argv[4]) if len(sys.argv) > 4 else None
    sys.exit(run_scenario(scenario(*(os.path.abspath(a) for a in sys.argv[1:4]), picture)))
