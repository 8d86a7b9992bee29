#!/usr/bin/env python3
"""The installer's rules for what it goes over and what it leaves, under Wine in a prefix
of its own: one kind of install at a time (this user's or everyone's), a stale uninstall
key, an uninstaller run from a copy of the folder, a chosen folder whose "Music" is the
user's songs (and the rights an install for everyone asks for), the user's choice of
start at sign-in kept, /D= written otherwise than NSIS takes it, and the running-clock box
as a Windows in English shows it.

Usage: windows_installer_cases.py SETUP.exe QT_KIT SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_tests import windows_path  # noqa: E402
from windows_installer import (everyone_folder, everyone_menu, interactive, key,  # noqa: E402
                               program_files, run_cases, setup, uninstall_in_place, user_folder)
from windows_program import start, startup_shortcuts  # noqa: E402
from xsession import check, need, wait_for_window  # noqa: E402


def c_path(prefix, path):
    """The prefix's C: name of a path under its drive_c."""
    return "C:\\" + os.path.relpath(path, os.path.join(prefix.folder, "drive_c")).replace("/", "\\")


def drive_c(prefix, *parts):
    return os.path.join(prefix.folder, "drive_c", *parts)


def typed(prefix, program, line):
    """The program run with a command line exactly as typed at a prompt (a batch file, so
    that no quoting of ours comes between), waited for; its exit status is cmd's."""
    bat = drive_c(prefix, "typed.bat")
    with open(bat, "w", encoding="ascii", newline="") as out:
        out.write(f'@"{windows_path(program)}" {line}\r\n@exit /b %errorlevel%\r\n')
    result = prefix.run(["wine", "cmd", "/c", "C:\\typed.bat"], timeout=120)
    print(f"typed {os.path.basename(program)} {line}: exit status {result.returncode}"
          + (f", said {said(result).strip()!r}" if said(result).strip() else ""))
    return result


def said(result):
    """What a silent run said, without Wine's own notes."""
    return "\n".join(line for line in result.stderr.splitlines() if not line.startswith("wine:"))


def refused(result, what):
    check(result.returncode == 2, f"{what}: refused with exit code 2 ({result.returncode})")
    check(said(result).strip(), f"{what}: and a sentence that says why")


def user_startup(prefix):
    return [s for s in startup_shortcuts(prefix) if os.sep + "users" + os.sep in s]


def user_menu(prefix):
    users = drive_c(prefix, "users")
    user = next(u for u in sorted(os.listdir(users)) if u != "Public")
    return os.path.join(users, user, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                        "Programs", "Звонтик.lnk")


def dialog_texts(prefix, probe):
    """What the visible windows show: each window's title and its controls' texts."""
    return prefix.run(["wine", probe], timeout=60).stdout


def wait_for_text(prefix, probe, text, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        shown = dialog_texts(prefix, probe)
        if text in shown:
            return shown
        time.sleep(0.5)
    return ""


def two_kinds(prefix, installer, tmp, probe):
    """Beside an install for everyone none for this user, silent or through the pages,
    and the other way round: two clocks at sign-in, one alarm lost."""
    check(setup(prefix, installer, "/S", "/AllUsers").returncode == 0, "an install for everyone")
    for args in (("/S", "/CurrentUser"), ("/S",)):
        result = setup(prefix, installer, *args)
        check(result.returncode in (0, 2), f"{' '.join(args)} ends ({result.returncode})")
        if result.returncode == 2:
            check(said(result).strip(), f"{' '.join(args)}: and says why")
        check(not key(prefix, "HKCU"), f"{' '.join(args)}: no install for this user beside it")
        check(not os.path.exists(os.path.join(user_folder(prefix), "zvontik.exe")),
              f"{' '.join(args)}: and no copy in this user's folder")
        check(not user_startup(prefix) and not os.path.exists(user_menu(prefix)),
              f"{' '.join(args)}: and no entry in this user's menu or Startup folder")
    refused(setup(prefix, installer, "/S", "/CurrentUser"), "/S /CurrentUser beside it")

    # Through the pages: this user's kind chosen, the page says no and stays.
    proc = subprocess.Popen(["wine", installer, "/CurrentUser"], env=prefix.env(),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        check(wait_for_window(prefix.session, "Установка", timeout=30), "the installer's pages show")
        time.sleep(1)
        prefix.session.xdotool("key", "Return")
        shown = wait_for_text(prefix, probe, "для всех пользователей, в папку")
        print(shown)
        check(shown, "choosing this user's kind shows a box that refuses it")
        for _ in range(6):
            prefix.session.xdotool("key", "Return")
            time.sleep(1)
        check(not key(prefix, "HKCU") and not os.path.exists(
            os.path.join(user_folder(prefix), "zvontik.exe")), "and installs nothing for this user")
    finally:
        proc.kill()
        proc.wait(timeout=30)
    prefix.run(["wineserver", "-k"], timeout=30)

    # The other way round.
    check(uninstall_in_place(prefix, everyone_folder(prefix), "/S").returncode == 0
          and not key(prefix, "HKLM"), "the install for everyone removed")
    check(setup(prefix, installer, "/S").returncode == 0 and key(prefix, "HKCU"),
          "an install for this user")
    refused(setup(prefix, installer, "/S", "/AllUsers"), "/S /AllUsers beside it")
    check(not key(prefix, "HKLM") and not os.path.exists(os.path.join(everyone_folder(prefix), "zvontik.exe"))
          and not os.path.exists(everyone_menu(prefix)), "and nothing is installed for everyone")


def stale_key(prefix, installer, tmp, probe):
    """A key whose folder was emptied by hand and given another program's files is no
    earlier install: the folder is one like any other, and theirs is left alone."""
    folder = drive_c(prefix, "Clock")
    check(setup(prefix, installer, "/S", "/D=" + c_path(prefix, folder)).returncode == 0,
          "an install into C:\\Clock")
    shutil.rmtree(folder)
    os.makedirs(folder)
    theirs = {"Qt6Core.dll": b"another program's Qt", "uninstall.exe": b"MZ another program's uninstaller"}
    for name, content in theirs.items():
        open(os.path.join(folder, name), "wb").write(content)
    def left_alone():
        return (sorted(os.listdir(folder)) == sorted(theirs)
                and all(open(os.path.join(folder, n), "rb").read() == c for n, c in theirs.items()))
    refused(setup(prefix, installer, "/S", "/D=" + c_path(prefix, folder)),
            "/S /D= the emptied folder with another program in it")
    check(left_alone(), f"its files are left as they are ({sorted(os.listdir(folder))})")
    result = setup(prefix, installer, "/S")
    check(result.returncode == 0 and os.path.exists(os.path.join(user_folder(prefix), "zvontik.exe")),
          "a plain /S installs into the default folder instead")
    check(left_alone(), f"and leaves that folder's files as they are ({sorted(os.listdir(folder))})")
    check(c_path(prefix, user_folder(prefix)).lower() in key(prefix, "HKCU").lower(),
          "the key names the new folder")
    check(uninstall_in_place(prefix, user_folder(prefix), "/S").returncode == 0 and left_alone(),
          "whose uninstaller leaves the other program's files too")

    # Emptied by hand but for the alarm: the folder is still the one to go into.
    shutil.rmtree(folder)
    check(setup(prefix, installer, "/S", "/D=" + c_path(prefix, folder)).returncode == 0,
          "an install into C:\\Clock again")
    music = os.path.join(folder, "Music")
    for name in os.listdir(folder):
        if name != "Music":
            path = os.path.join(folder, name)
            shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)
    open(os.path.join(music, "00.txt"), "wb").write(b"07")
    check(setup(prefix, installer, "/S").returncode == 0
          and os.path.exists(os.path.join(folder, "zvontik.exe")),
          "a folder emptied but for its Music is installed into again")
    check(open(os.path.join(music, "00.txt"), "rb").read() == b"07", "with the alarm kept")
    return [folder]


def uninstaller_copy(prefix, installer, tmp, probe):
    """The uninstaller of a copy of the folder removes nothing: not the copy, not the real
    install's key, menu entry or Startup shortcut."""
    folder = user_folder(prefix)
    check(setup(prefix, installer, "/S").returncode == 0, "an install for this user")
    backup = drive_c(prefix, "Backup of Zvontik")
    shutil.copytree(folder, backup, copy_function=shutil.copy2)
    before = program_files(backup)
    result = typed(prefix, os.path.join(backup, "uninstall.exe"), "/S _?=" + c_path(prefix, backup))
    refused(result, "the copy's uninstaller")
    check(key(prefix, "HKCU"), "the real install's key is kept")
    check(os.path.exists(user_menu(prefix)) and len(user_startup(prefix)) == 1,
          "and its menu entry and Startup shortcut")
    check(os.path.exists(os.path.join(folder, "zvontik.exe")), "and its files")
    check(sorted(program_files(backup)) == sorted(before), "and the copy's files")
    # Run by its real path or by another name of it (the Z: drive), the real one removes.
    check(uninstall_in_place(prefix, folder, "/S").returncode == 0 and not key(prefix, "HKCU")
          and not user_startup(prefix), "the real install's uninstaller still removes it")
    return [backup]


def songs_in_music(prefix, installer, tmp, probe):
    """C:\\Media holding only Music, the user's songs: not empty. An install for everyone
    asks for rights on its own Music and files, never on what a folder held."""
    media = drive_c(prefix, "Media")
    songs = {os.path.join("Music", "song.mp3"): b"ID3 a song",
             os.path.join("Music", "Album", "track.mp3"): b"ID3 a track"}
    for name, content in songs.items():
        os.makedirs(os.path.dirname(os.path.join(media, name)), exist_ok=True)
        open(os.path.join(media, name), "wb").write(content)

    def untouched():
        found = {os.path.relpath(os.path.join(r, n), media): open(os.path.join(r, n), "rb").read()
                 for r, _, names in os.walk(media) for n in names}
        return {n: c for n, c in found.items() if not n.startswith("Zvontik")} == songs

    log = drive_c(prefix, "icacls.log")
    refused(setup(prefix, installer, "/S", "/AllUsers", "/D=" + c_path(prefix, media)),
            "/S /AllUsers /D=C:\\Media")
    check(untouched() and sorted(os.listdir(media)) == ["Music"], "the songs are left alone")
    check(not key(prefix, "HKLM"), "and nothing is registered")
    check(not os.path.exists(log), "and no rights asked for")

    # Picked on the page: a folder of its own in it.
    check(interactive(prefix, installer, folder=media, args=("/AllUsers",)) == 0,
          "picked on the directory page, it installs")
    own = os.path.join(media, "Zvontik")
    check(os.path.exists(os.path.join(own, "zvontik.exe")), "into a folder of its own")
    check(untouched(), "the songs are left alone")
    asked = open(log, encoding="utf-8").read().splitlines() if os.path.exists(log) else []
    print("icacls asked:", asked)
    # Typed on the page as the Z: name of the folder, given to /D= below as its C: name.
    typed_target = windows_path(os.path.join(own, "Music")).lower()
    check(asked and all(typed_target in line.lower() and "/t" not in line.lower().split() for line in asked),
          "rights asked for on its own Music alone, no tree walked")
    target = c_path(prefix, os.path.join(own, "Music")).lower()

    # Over a Music an earlier install left, a song of the user's in it: our four files
    # and the folder itself, nothing that inherits down to the song.
    check(uninstall_in_place(prefix, own, "/S").returncode == 0, "uninstalled, Music left")
    # Run in place it can't remove itself; run as a user runs it, it does.
    os.remove(os.path.join(own, "uninstall.exe"))
    open(os.path.join(own, "Music", "mine.mp3"), "wb").write(b"ID3 the user's")
    os.remove(log)
    check(setup(prefix, installer, "/S", "/AllUsers", "/D=" + c_path(prefix, own)).returncode == 0,
          "installed again over that Music")
    asked = open(log, encoding="utf-8").read().splitlines() if os.path.exists(log) else []
    print("icacls asked:", asked)
    named = sorted(line.split('"')[1].lower() for line in asked if '"' in line)
    ours = sorted((target + suffix).lower() for suffix in
                  ("", "\\00.txt", "\\01.txt", "\\02.txt", "\\musica.txt"))
    check(named == ours, f"rights asked for on the folder and our four files ({named})")
    check(not any("(oi)" in line.lower() or "(ci)" in line.lower() or "/t" in line.lower().split()
                  for line in asked), "none that the user's song inherits")
    return [media]


def autostart_kept(prefix, installer, tmp, probe):
    """A shortcut the user deleted stays deleted across updates, silent or through the
    pages; the switches still choose."""
    check(setup(prefix, installer, "/S").returncode == 0 and len(user_startup(prefix)) == 1,
          "a first install starts the clock at sign-in")
    os.remove(user_startup(prefix)[0])
    check(setup(prefix, installer, "/S").returncode == 0, "an update with /S")
    check(not user_startup(prefix), "keeps the shortcut the user deleted deleted")
    check(interactive(prefix, installer) == 0, "an update through the pages, Enter on each")
    check(not user_startup(prefix), "finds the box cleared and keeps it so")
    check(setup(prefix, installer, "/S", "/Autostart").returncode == 0 and len(user_startup(prefix)) == 1,
          "/Autostart puts it back")
    check(setup(prefix, installer, "/S").returncode == 0 and len(user_startup(prefix)) == 1,
          "and an update keeps it")
    check(setup(prefix, installer, "/S", "/NoAutostart").returncode == 0 and not user_startup(prefix),
          "/NoAutostart takes it away")
    check(setup(prefix, installer, "/S").returncode == 0 and not user_startup(prefix),
          "and an update keeps it away")
    check("Autostart" in key(prefix, "HKCU"), "the choice is recorded in the uninstall key")


def dir_switch(prefix, installer, tmp, probe):
    """/D= as NSIS takes it installs there; written otherwise, the run is refused, with
    nothing installed anywhere, rather than installed elsewhere with exit code 0."""
    place = drive_c(prefix, "My Clock")
    other = drive_c(prefix, "Other Place")
    rows = [
        ("quoted", f'/S /D="{c_path(prefix, place)}"'),
        ("followed by a switch", f"/S /D={c_path(prefix, other)} /NoAutostart"),
        ("before /S", f"/D={c_path(prefix, place)} /S"),
        ("in small letters", f"/S /d={c_path(prefix, place)}"),
        ("the whole switch quoted", f'/S "/D={c_path(prefix, place)}"'),
    ]
    for name, line in rows:
        try:
            result = typed(prefix, installer, line)
        except subprocess.TimeoutExpired:
            prefix.run(["wineserver", "-k"], timeout=30)
            check(False, f"/D= {name}: the run ends by itself, with no page waiting")
        refused(result, f"/D= {name}")
        check(not key(prefix, "HKCU") and not key(prefix, "HKLM"), f"/D= {name}: nothing registered")
        strays = [p for p in (place, other, drive_c(prefix, "Other Place NoAutostart"),
                              os.path.join(user_folder(prefix), "zvontik.exe")) if os.path.exists(p)]
        check(not strays, f"/D= {name}: nothing installed ({strays})")
    result = typed(prefix, installer, "/S /NoAutostart /D=" + c_path(prefix, place))
    check(result.returncode == 0 and os.path.exists(os.path.join(place, "zvontik.exe")),
          "/D= last and unquoted installs into the folder with a space in its name")
    check(not user_startup(prefix), "with the switch before it taken")
    return [place, other]


def box_in_english(prefix, installer, tmp, probe):
    """On a Windows in English the box's buttons read Retry and Cancel: its text names
    the action and no button of either language."""
    folder = user_folder(prefix)
    check(setup(prefix, installer, "/S").returncode == 0, "an install")
    app, _ = start(prefix, os.path.join(folder, "zvontik.exe"), folder)
    time.sleep(1)
    for what, command in (("installer", [installer]),
                          ("uninstaller", [os.path.join(folder, "uninstall.exe")])):
        proc = subprocess.Popen(["wine", *command], env=prefix.env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        try:
            shown = wait_for_text(prefix, probe, "запущены")
            print(shown)
            check(shown, f"the {what}'s box shows over the running clock")
            shot = os.path.join(os.environ.get("ZVONTIK_SHOT_DIR", tmp), f"clock-running-{what}-en.png")
            prefix.session.screenshot(shot)
            print("screenshot:", shot)
            box = next(w for w in shown.split("window: ") if "запущены" in w).splitlines()
            buttons = [line.split(":", 1)[1].strip().replace("&", "") for line in box
                       if line.strip().startswith("Button:")]
            text = next(line for line in box if "запущены" in line)
            check(buttons, f"its buttons read {buttons}")
            named = [b for b in buttons + ["Повтор", "Отмена", "Retry", "Cancel", "OK"] if b and b in text]
            check(not named, f"the {what}'s text names no button ({named}): {text.strip()}")
        finally:
            proc.kill()
            proc.wait(timeout=30)
    app.kill()
    app.wait(timeout=10)


CASES = [("two kinds of install", two_kinds), ("a stale uninstall key", stale_key),
         ("an uninstaller run from a copy", uninstaller_copy),
         ("a folder holding the user's Music", songs_in_music),
         ("the choice of start at sign-in kept", autostart_kept),
         ("/D= as NSIS takes it", dir_switch),
         ("the running-clock box in English", box_in_english)]


def build_probes(source_dir, tmp):
    compiler = "x86_64-w64-mingw32-gcc-posix"
    need(compiler)
    source = os.path.join(source_dir, "tests", "windows_installer_probe.c")
    probe = os.path.join(tmp, "boxes.exe")
    recorder = os.path.join(tmp, "icacls.exe")
    subprocess.run([compiler, "-O2", "-Wall", "-Wextra", "-Werror", "-o", probe, source], check=True)
    subprocess.run([compiler, "-O2", "-Wall", "-Wextra", "-Werror", "-DRECORD_COMMAND", "-o",
                    recorder, source], check=True)
    return probe, recorder


def main(installer, kit, source_dir):
    need("wine", "wineboot")
    only = os.environ.get("ZVONTIK_CASES", "")
    cases = [(name, case) for name, case in CASES if not only or case.__name__ in only.split(",")]
    with tempfile.TemporaryDirectory() as tmp:
        probe, recorder = build_probes(source_dir, tmp)

        def prepare(prefix):
            # Wine's icacls does nothing; this prefix's stands in and tells what was asked.
            shutil.copy(recorder, drive_c(prefix, "windows", "system32", "icacls.exe"))
            prefix.run(["wine", "reg", "add", r"HKCU\Software\Wine\DllOverrides", "/v", "icacls.exe",
                        "/d", "native", "/f"])

        def before_each(prefix):
            log = drive_c(prefix, "icacls.log")
            if os.path.exists(log):
                os.remove(log)

        return run_cases(cases, kit, tmp, (installer, tmp, probe), prepare, before_each)


if __name__ == "__main__":
    sys.exit(main(*(os.path.abspath(a) for a in sys.argv[1:4])))
