#!/usr/bin/env python3
"""Runs every Windows test executable under Wine, in a prefix of its own, under the test
session's X server: widget tests on an offscreen screen of 1280 x 800, results written
to files (Wine passes no QT_* variable, and QtTest on Windows writes to the debugger).

Usage: wine_tests.py WINDOWS_BUILD QT_KIT SOURCE_DIR
"""
import glob
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
from xsession import Session, need  # noqa: E402


def mingw_runtime():
    """The folders of MinGW-w64's runtime DLLs, as its compiler names them."""
    def folder_of(dll):
        path = subprocess.run(["x86_64-w64-mingw32-g++-posix", f"-print-file-name={dll}"],
                              capture_output=True, text=True, check=True).stdout.strip()
        return os.path.dirname(os.path.realpath(path))
    return [folder_of("libstdc++-6.dll"), folder_of("libwinpthread-1.dll")]


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def russian_locale(tmp):
    """The environment of a Russian system: Wine takes its ANSI code page from the Unix
    locale, so with this one it is 1251 (the locale compiled into the test's own folder,
    as the machine may have none)."""
    locales = os.path.join(tmp, "locales")
    if not os.path.isdir(os.path.join(locales, "ru_RU.UTF-8")):
        os.makedirs(locales, exist_ok=True)
        subprocess.run(["localedef", "-i", "ru_RU", "-f", "UTF-8", os.path.join(locales, "ru_RU.UTF-8")],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if not os.path.isdir(os.path.join(locales, "ru_RU.UTF-8")):
        raise AssertionError("localedef built no ru_RU.UTF-8 locale")
    return {"LANG": "ru_RU.UTF-8", "LC_ALL": "ru_RU.UTF-8", "LOCPATH": locales}


class WinePrefix:
    """A Wine prefix of its own with the clock's 24-hour format, DLLs found on WINEPATH.
    Its programs run with the environment in `locale` (the code page: see russian_locale())."""

    def __init__(self, session, folder, dll_folders):
        self.session = session
        self.folder = folder
        self.locale = {}
        self.dll_path = ";".join(windows_path(f) for f in dll_folders)
        self.run(["wineboot", "-i"], timeout=120)
        self.run(["wine", "reg", "add", r"HKCU\Control Panel\International", "/v", "sTimeFormat",
                  "/d", "HH:mm:ss", "/f"])

    def env(self):
        env = self.session.env(WINEPREFIX=self.folder, WINEDEBUG="-all", WINEPATH=self.dll_path,
                               WINEDLLOVERRIDES="mscoree,mshtml=", **self.locale)
        return env

    def use_locale(self, locale):
        """Programs started from now on run in this locale: the running ones end first,
        so that no Wine process of the old code page is left."""
        self.run(["wineserver", "-k"], timeout=30)
        self.locale = dict(locale)

    def code_page(self):
        """The ANSI code page Wine's programs run with, as the registry reports it."""
        listing = self.run(["wine", "reg", "query", r"HKLM\System\CurrentControlSet\Control\Nls\CodePage",
                            "/v", "ACP"]).stdout.split()
        return listing[-1] if listing else "unknown"

    def run(self, command, timeout=60, cwd=None):
        return subprocess.run(command, env=self.env(), cwd=cwd, capture_output=True, text=True,
                              timeout=timeout)


# Wine 8.0's Media Foundation can deadlock when a decoder is shut down under load: one of
# its work-queue threads waits for its own queue to drain while holding the queues' lock.
# A test that hangs or dies without a result is shown, with where its threads wait, and
# run once more; only a second such run fails it.
HANG_SECONDS = 150


def wine_backtrace(prefix, exe):
    """The frames of a running Windows process that name a function, from winedbg."""
    listing = prefix.run(["winedbg", "--command", "info proc"], timeout=60).stdout
    pids = [line.split()[0].lstrip("=") for line in listing.splitlines()
            if line.strip().endswith(f"'{os.path.basename(exe)}'")]
    if not pids:
        return "(not found by winedbg)"
    trace = prefix.run(["winedbg", "--command", "bt all", "0x" + pids[0]], timeout=120).stdout
    return "\n".join(line for line in trace.splitlines()
                     if line.startswith("Backtracing") or ("+0x" in line and "[" in line))


def run_once(prefix, exe, platform, out, tmp):
    if os.path.exists(out):
        os.remove(out)
    proc = subprocess.Popen(["wine", exe, *platform, "-o", windows_path(out) + ",txt"],
                            env=prefix.env(), cwd=tmp, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    hung = None
    try:
        stdout, stderr = proc.communicate(timeout=HANG_SECONDS)
    except subprocess.TimeoutExpired:
        hung = wine_backtrace(prefix, exe)
        proc.kill()
        stdout, stderr = proc.communicate()
    text = open(out, encoding="utf-8", errors="replace").read() if os.path.exists(out) else ""
    return proc.returncode, text, stdout + stderr, hung


def show(code, text, output, hung):
    # Wine gives a crash's exception code as the exit status, e.g. 0xc0000005.
    print(f"exit status {code & 0xffffffff:#x}")
    print(text + output[-4000:])
    if hung:
        print(f"hung for {HANG_SECONDS} s, its threads:\n{hung}")


def run_test(prefix, exe, screen_config, tmp):
    name = os.path.splitext(os.path.basename(exe))[0]
    out = os.path.join(tmp, name + ".txt")
    for attempt in (1, 2):
        # A test without widgets refuses -platform.
        for platform in (["-platform", f"offscreen:configfile={screen_config}"], []):
            code, text, output, hung = run_once(prefix, exe, platform, out, tmp)
            if "Unknown option: '-platform'" not in text + output:
                break
        totals = [line for line in text.splitlines() if line.startswith("Totals:")]
        if totals or attempt == 2:
            break
        print(f"{name}: no result; run again. The first run:")
        show(code, text, output, hung)
    failures = [line for line in text.splitlines() if line.startswith("FAIL!")]
    passed = code == 0 and totals and not failures
    print(("ok: " if passed else "FAIL: ") + name + ": " + (totals[0] if totals else "no result"))
    if not passed:
        show(code, text, output, hung)
    return passed


CODE_PAGE_TESTS = ("tst_settingsfile", "tst_alarmsettings", "tst_alarmdialog")


def main(build, kit, source_dir):
    need("wine", "wineboot")
    # Qt's standard set-up puts every program beside the DLLs, at the top of the build.
    tests = sorted(glob.glob(os.path.join(build, "tst_*.exe")))
    if not tests:
        print("FAIL: no Windows test executables in", build)
        return 1
    # The offscreen plugin splits its options at ":", so the screen file is named without
    # a drive (Wine's current drive is Z:, the Unix root).
    screen_config = os.path.join(source_dir, "tests", "offscreen-1280x800.json")
    with tempfile.TemporaryDirectory() as tmp:
        session = Session(tmp)
        try:
            prefix = WinePrefix(session, os.path.join(tmp, "wine"),
                                [os.path.join(kit, "bin"), *mingw_runtime()])
            results = [run_test(prefix, exe, screen_config, tmp) for exe in tests]
            # The tests of names saved and restored once more with a Russian system's code
            # page, 1251, which turns "é" into "e" where 1252 turns Cyrillic into "?".
            prefix.use_locale(russian_locale(tmp))
            acp = prefix.code_page()
            print(f"{'ok' if acp == '1251' else 'FAIL'}: the Russian locale's code page is 1251 ({acp})")
            results.append(acp == "1251")
            for exe in tests:
                if os.path.splitext(os.path.basename(exe))[0] in CODE_PAGE_TESTS:
                    print("with code page 1251:")
                    results.append(run_test(prefix, exe, screen_config, tmp))
            prefix.run(["wineserver", "-k"])
        finally:
            session.close()
    failed = results.count(False)
    print(f"{len(results) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*(os.path.abspath(a) for a in sys.argv[1:4])))
