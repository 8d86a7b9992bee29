#!/usr/bin/env python3
"""The Windows installer and uninstaller under Wine, as a user meets them, in a prefix of
their own under the test session's X server: over a running clock (silent and with its
box) or its player left running alone, over an earlier install (/D= and the folder found again), the uninstaller of an
install for everyone run directly, and another program's files (a folder that holds
them, a file put in place of ours).

Usage: windows_installer.py SETUP.exe QT_KIT
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_tests import WinePrefix, windows_path  # noqa: E402
from windows_program import start  # noqa: E402
from xsession import Session, check, need, wait_for_window  # noqa: E402

KEY = r"Software\Microsoft\Windows\CurrentVersion\Uninstall\Zvontik"
RUNNING = "запущены"  # in what the installer says over a running clock


def user_folder(prefix):
    users = os.path.join(prefix.folder, "drive_c", "users")
    user = next(u for u in sorted(os.listdir(users)) if u != "Public")
    return os.path.join(users, user, "AppData", "Local", "Programs", "Zvontik")


def everyone_folder(prefix):
    return os.path.join(prefix.folder, "drive_c", "Program Files", "Zvontik")


def everyone_menu(prefix):
    return os.path.join(prefix.folder, "drive_c", "ProgramData", "Microsoft", "Windows",
                        "Start Menu", "Programs", "Звонтик.lnk")


def key(prefix, hive):
    """The install's uninstall key under HKCU or HKLM as `reg query` lists it, or ""."""
    result = prefix.run(["wine", "reg", "query", hive + "\\" + KEY])
    return result.stdout if result.returncode == 0 else ""


def program_files(folder):
    """What is in an install folder but Music: relative path -> (size, ctime), ctime
    changing whenever a file is written again."""
    found = {}
    for root, dirs, names in os.walk(folder):
        dirs[:] = [d for d in dirs if not (root == folder and d == "Music")]
        for name in names:
            path = os.path.join(root, name)
            info = os.stat(path)
            found[os.path.relpath(path, folder)] = (info.st_size, info.st_ctime_ns)
    return found


def reset(prefix, extra=()):
    """No Wine process, no install, no key left from the case before."""
    prefix.run(["wineserver", "-k"], timeout=30)
    for hive in ("HKCU", "HKLM"):
        prefix.run(["wine", "reg", "delete", hive + "\\" + KEY, "/f"])
    for folder in (user_folder(prefix), everyone_folder(prefix), *extra):
        shutil.rmtree(folder, ignore_errors=True)
    for root, _, names in os.walk(os.path.join(prefix.folder, "drive_c")):
        for name in names:
            if name == "Звонтик.lnk":
                os.remove(os.path.join(root, name))


def setup(prefix, installer, *args):
    result = prefix.run(["wine", installer, *args], timeout=120)
    print(f"setup {' '.join(args)}: exit status {result.returncode}"
          + (f", said {result.stderr.strip()!r}" if result.stderr.strip() else ""))
    return result


def uninstall_in_place(prefix, folder, *args):
    """The uninstaller run where it is (_?=), as its own process to the end: its exit
    status is the uninstall's. It can't remove itself that way."""
    result = prefix.run(["wine", os.path.join(folder, "uninstall.exe"), *args,
                         "_?=" + windows_path(folder)], timeout=120)
    print(f"uninstall {' '.join(args)}: exit status {result.returncode}"
          + (f", said {result.stderr.strip()!r}" if result.stderr.strip() else ""))
    return result


def interactive(prefix, installer, folder=None, box=None, args=()):
    """The installer run as a user does: Enter on every page (the default button: «Далее»,
    «Установить», «OK» in a box, «Закрыть»), the folder typed on the directory page when
    given. Returns its exit status."""
    proc = subprocess.Popen(["wine", installer, *args], env=prefix.env(), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    windows = wait_for_window(prefix.session, "Установка", timeout=30)
    check(windows, "the installer shows its window")
    if box is not None:
        box(windows)
    else:
        time.sleep(1)
        prefix.session.xdotool("key", "Return")
    if folder is not None:
        time.sleep(1)
        prefix.session.xdotool("key", "ctrl+a")
        prefix.session.xdotool("type", windows_path(folder))
    deadline = time.time() + 90
    while proc.poll() is None and time.time() < deadline:
        time.sleep(1)
        prefix.session.xdotool("key", "Return")
    if proc.poll() is None:
        proc.kill()
    return proc.wait()


def removed(folder):
    """Nothing is left but Music (and the uninstaller, run in place, which Wine may let it
    remove or not)."""
    return set(os.listdir(folder)) - {"uninstall.exe"} == {"Music"}


def running_clock(prefix, installer, tmp):
    """Over a running clock nothing is written or removed, and the run says so."""
    folder = user_folder(prefix)
    check(setup(prefix, installer, "/S").returncode == 0, "a first install")
    before = program_files(folder)
    app, _ = start(prefix, os.path.join(folder, "zvontik.exe"), folder)
    time.sleep(1)

    result = setup(prefix, installer, "/S")
    check(result.returncode != 0, "a silent install over the running clock fails")
    check(RUNNING in result.stderr, "and says why")
    check(program_files(folder) == before, "and writes no file: nothing is left mixed")

    result = uninstall_in_place(prefix, folder, "/S")
    check(result.returncode != 0, "a silent uninstall under the running clock fails")
    check(RUNNING in result.stderr, "and says why")
    check(program_files(folder) == before, "and removes no file")
    check(key(prefix, "HKCU"), "and keeps its uninstall key")

    # Interactive: the box asks to close the clock; «Отмена» ends the run, nothing done.
    proc = subprocess.Popen(["wine", installer], env=prefix.env(), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    boxes = wait_for_window(prefix.session, "Звонтик", timeout=30)
    check(boxes, "interactive, a box shows over the running clock")
    # Kept where ZVONTIK_SHOT_DIR says, to be looked at.
    shot = os.path.join(os.environ.get("ZVONTIK_SHOT_DIR", tmp), "clock-running.png")
    prefix.session.screenshot(shot)
    print("screenshot:", shot)
    prefix.session.xdotool("windowfocus", "--sync", boxes[-1])
    prefix.session.xdotool("key", "Escape")
    code = proc.wait(timeout=30)
    # 2, not the 1 of «Отмена» on a page: the box's.
    check(code == 2, f"«Отмена» ends the installer unsuccessfully ({code})")
    check(program_files(folder) == before, "with no file written")
    proc = subprocess.Popen(["wine", os.path.join(folder, "uninstall.exe"), "_?=" + windows_path(folder)],
                            env=prefix.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    boxes = wait_for_window(prefix.session, "Звонтик", timeout=30)
    check(boxes, "and the uninstaller's box")
    prefix.session.xdotool("windowfocus", "--sync", boxes[-1])
    prefix.session.xdotool("key", "Escape")
    code = proc.wait(timeout=30)
    check(code == 2 and program_files(folder) == before and key(prefix, "HKCU"),
          f"whose «Отмена» ends it unsuccessfully with nothing removed ({code})")

    # «Повтор» once the clock is closed goes on with the install.
    def close_clock_and_retry(windows):
        check(wait_for_window(prefix.session, "Звонтик", timeout=30), "the box shows again")
        app.kill()
        app.wait(timeout=10)
        time.sleep(1)
        prefix.session.xdotool("key", "Return")
    code = interactive(prefix, installer, box=close_clock_and_retry)
    check(code == 0, f"the clock closed, «Повтор» goes on and installs ({code})")
    after = program_files(folder)
    check(sorted(after) == sorted(before) and all(after[f] != before[f] for f in before
                                                  if f != "uninstall.exe"),
          "every file written anew")

    # Its player left running alone (its clock gone) holds its files with no mutex: what
    # can't be written or removed is never passed over.
    player = subprocess.Popen(["wine", os.path.join(folder, "zvontik-player.exe")],
                              env=prefix.env(), stdin=subprocess.PIPE,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    prefix.session.apps.append(player)
    time.sleep(2)
    result = setup(prefix, installer, "/S")
    check(result.returncode != 0 and "не завершена" in result.stderr,
          "a silent install over files in use fails and says so")
    result = uninstall_in_place(prefix, folder, "/S")
    check(result.returncode != 0 and "удалось удалить" in result.stderr,
          "a silent uninstall that can't remove them fails and says so")
    check(key(prefix, "HKCU") and os.path.exists(os.path.join(folder, "uninstall.exe")),
          "and keeps its key and itself, to be run again")
    player.kill()
    player.wait(timeout=10)
    time.sleep(1)

    check(uninstall_in_place(prefix, folder, "/S").returncode == 0,
          "the clock closed, the uninstaller runs")
    check(removed(folder), f"and removes the program ({sorted(os.listdir(folder))})")


def earlier_install(prefix, installer, tmp):
    """/D= is honoured; the next run finds that folder through its key and goes over it,
    the user's alarm kept; another folder would strand it and is refused."""
    chosen = os.path.join(tmp, "Test")
    result = setup(prefix, installer, "/S", "/D=" + windows_path(chosen))
    check(result.returncode == 0 and os.path.exists(os.path.join(chosen, "zvontik.exe")),
          "/S /D= installs into the folder given")
    check(not os.path.exists(os.path.join(user_folder(prefix), "zvontik.exe")),
          "and not into the default one")
    open(os.path.join(chosen, "Music", "00.txt"), "wb").write(b"07")

    result = setup(prefix, installer, "/S")
    check(result.returncode == 0, "a second install runs")
    check(not os.path.exists(os.path.join(user_folder(prefix), "zvontik.exe")),
          "into the earlier install's folder, not a second copy in the default one")
    check(open(os.path.join(chosen, "Music", "00.txt"), "rb").read() == b"07",
          "with the user's alarm kept")
    check(windows_path(chosen).lower() in key(prefix, "HKCU").lower(),
          "its key still names that folder")

    # Interactive, the pages propose the earlier folder: Enter on each goes over it.
    check(interactive(prefix, installer) == 0, "an interactive install through its pages")
    check(not os.path.exists(os.path.join(user_folder(prefix), "zvontik.exe"))
          and open(os.path.join(chosen, "Music", "00.txt"), "rb").read() == b"07",
          "goes over the earlier install too, the alarm kept")

    other = os.path.join(tmp, "Other")
    result = setup(prefix, installer, "/S", "/D=" + windows_path(other))
    check(result.returncode != 0 and not os.path.exists(os.path.join(other, "zvontik.exe")),
          "a second copy elsewhere is refused")
    check(windows_path(chosen).lower() in key(prefix, "HKCU").lower(),
          "and the key keeps naming the earlier install")

    # The earlier folder deleted by hand: its key alone holds nothing back.
    shutil.rmtree(chosen)
    result = setup(prefix, installer, "/S", "/D=" + windows_path(other))
    check(result.returncode == 0 and os.path.exists(os.path.join(other, "zvontik.exe")),
          "with the earlier folder gone, another one is installed into")
    return [chosen, other]


def everyone_uninstalled_directly(prefix, installer, tmp):
    """The uninstaller of an install for everyone, run with no switch of its kind, removes
    everyone's menu entry and key."""
    folder = everyone_folder(prefix)
    check(setup(prefix, installer, "/S", "/AllUsers").returncode == 0
          and os.path.exists(everyone_menu(prefix)), "an install for everyone")
    result = uninstall_in_place(prefix, folder, "/S")
    check(result.returncode == 0, "its uninstaller run directly succeeds")
    check(removed(folder), f"and removes the program ({sorted(os.listdir(folder))})")
    check(not os.path.exists(everyone_menu(prefix)), "and everyone's menu entry")
    check(not key(prefix, "HKLM"), "and everyone's uninstall key")


def others_files(prefix, installer, tmp):
    """A folder with another program in it is not installed into; the uninstaller leaves
    a file put in place of ours and files it never installed."""
    tools = os.path.join(tmp, "Tools")
    theirs = {"Qt6Core.dll": b"the tools' own Qt", os.path.join("platforms", "qwindows.dll"):
              b"the tools' own plugin", "tools.exe": b"MZ tools"}
    for name, content in theirs.items():
        os.makedirs(os.path.dirname(os.path.join(tools, name)), exist_ok=True)
        open(os.path.join(tools, name), "wb").write(content)
    result = setup(prefix, installer, "/S", "/D=" + windows_path(tools))
    check(result.returncode != 0, "a silent install into another program's folder is refused")
    check(result.stderr.strip(), "and says why")
    check(all(open(os.path.join(tools, n), "rb").read() == c for n, c in theirs.items())
          and sorted(program_files(tools)) == sorted(theirs), "and leaves its files alone")
    check(not key(prefix, "HKCU"), "and registers nothing")

    # Picked on the directory page, it gets a folder of its own in it.
    check(interactive(prefix, installer, folder=tools) == 0, "an interactive install into it")
    own = os.path.join(tools, "Zvontik")
    check(os.path.exists(os.path.join(own, "zvontik.exe")), "goes into a folder of its own")
    check(all(open(os.path.join(tools, n), "rb").read() == c for n, c in theirs.items())
          and sorted(f for f in program_files(tools) if not f.startswith("Zvontik"))
          == sorted(theirs), "beside the other program's files, untouched")
    check(uninstall_in_place(prefix, own, "/S").returncode == 0 and removed(own)
          and sorted(os.listdir(tools)) == ["Qt6Core.dll", "Zvontik", "platforms", "tools.exe"],
          "and its uninstaller removes only that")

    folder = user_folder(prefix)
    check(setup(prefix, installer, "/S").returncode == 0, "an install into a folder of its own")
    # Another program's Qt put in place of ours, and files that were never ours.
    open(os.path.join(folder, "Qt6Core.dll"), "wb").write(b"another program's Qt")
    open(os.path.join(folder, "notes.txt"), "wb").write(b"mine")
    open(os.path.join(folder, "platforms", "other.dll"), "wb").write(b"theirs")
    check(uninstall_in_place(prefix, folder, "/S").returncode == 0, "its uninstaller runs")
    left = sorted(program_files(folder))
    check(left == sorted(["Qt6Core.dll", "notes.txt", os.path.join("platforms", "other.dll"),
                          "uninstall.exe"]),
          f"and removes only the files it installed, as it installed them ({left})")
    check(open(os.path.join(folder, "Qt6Core.dll"), "rb").read() == b"another program's Qt",
          "the file put in place of ours is kept as it is")
    return [tools]


CASES = [("a running clock", running_clock), ("the earlier install", earlier_install),
         ("everyone's uninstaller run directly", everyone_uninstalled_directly),
         ("other programs' files", others_files)]


def run_cases(cases, kit, tmp, args, prepare=None, before_each=None):
    """Runs each (name, case) of `cases` as case(prefix, *args) in one Wine prefix, from no
    install each time (a case returns what else it left, to be removed before the next);
    prepare(prefix) runs once first, before_each(prefix) before every case. Prints each
    verdict and returns the exit status."""
    results = []
    session = Session(tmp)
    prefix = None
    try:
        prefix = WinePrefix(session, os.path.join(tmp, "wine"), [os.path.join(kit, "bin")])
        if prepare:
            prepare(prefix)
        extra = []
        for name, case in cases:
            reset(prefix, extra)
            if before_each:
                before_each(prefix)
            began = time.time()
            try:
                extra = case(prefix, *args) or []
                print(f"ok: {name} ({time.time() - began:.0f} s)")
                results.append(True)
            except (AssertionError, OSError, subprocess.TimeoutExpired) as failure:
                print(f"FAIL: {name}: {failure}")
                results.append(False)
    finally:
        if prefix is not None:
            prefix.run(["wineserver", "-k"], timeout=30)
        session.close()
    failed = results.count(False)
    print(f"{len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


def main(installer, kit):
    need("wine", "wineboot")
    with tempfile.TemporaryDirectory() as tmp:
        return run_cases(CASES, kit, tmp, (installer, tmp))


if __name__ == "__main__":
    sys.exit(main(*(os.path.abspath(a) for a in sys.argv[1:3])))
