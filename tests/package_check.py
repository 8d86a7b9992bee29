#!/usr/bin/env python3
"""The Debian package: built with CPack from the build folder, it holds the program, its
launcher, menu entry, AppStream entry, icons and sample melody, names its dependencies,
installs and removes cleanly in a throw-away root, and lintian finds no error in it.

Usage: package_check.py BUILD_DIR
"""
import glob
import os
import subprocess
import sys
import tempfile

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
FILES = ["usr/bin/zvontik", "usr/bin/zvontik-launch", "usr/libexec/zvontik/zvontik-player",
         "usr/share/applications/org.example.Zvontik.desktop",
         "usr/share/metainfo/org.example.Zvontik.metainfo.xml",
         "usr/share/zvontik/zvontik.mp3",
         "usr/share/doc/zvontik/copyright", "usr/share/doc/zvontik/changelog.gz",
         "usr/share/man/man1/zvontik.1.gz"] + [
         f"usr/share/icons/hicolor/{s}x{s}/apps/zvontik.png" for s in SIZES]
DEPENDS = ["libqt6widgets6", "libqt6dbus6", "libqt6multimedia6", "gstreamer1.0-plugins-good", "fonts-liberation"]

checks = []


def check(condition, message):
    checks.append(bool(condition))
    print(("ok: " if condition else "FAIL: ") + message)


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def main(build):
    with tempfile.TemporaryDirectory() as tmp:
        packed = run("cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
                     "-B", tmp)
        check(packed.returncode == 0, "cpack makes the package " + packed.stderr.strip()[-500:])
        debs = glob.glob(os.path.join(tmp, "*.deb"))
        check([os.path.basename(d) for d in debs] == ["zvontik_1.0.0.0_amd64.deb"],
              f"it is zvontik_1.0.0.0_amd64.deb ({[os.path.basename(d) for d in debs]})")
        if not debs:
            return
        deb = debs[0]

        listing = run("dpkg-deb", "-c", deb).stdout
        held = {line.split()[-1].lstrip("./") for line in listing.splitlines() if line.strip()}
        for path in FILES:
            check(path in held, f"the package holds /{path}")

        fields = {name: run("dpkg-deb", "-f", deb, name).stdout.strip()
                  for name in ("Package", "Version", "Architecture", "Maintainer", "Section",
                               "Priority", "Depends", "Recommends", "Homepage", "Description")}
        check(fields["Package"] == "zvontik" and fields["Version"] == "1.0.0.0",
              f"package zvontik, version 1.0.0.0 ({fields['Package']} {fields['Version']})")
        check(fields["Maintainer"].endswith("<zvontik@example.org>"), "the project's address maintains it")
        check(fields["Section"] == "utils" and fields["Priority"] == "optional", "section and priority")
        check(fields["Homepage"] == "", "no invented homepage")
        for name in DEPENDS:
            check(name in fields["Depends"], f"it depends on {name}")
        check(fields["Recommends"] == "qt6-wayland", "it recommends Qt's Wayland plugin")
        check("Звонтик" in fields["Description"] and "alarm clock" in fields["Description"],
              "the description is Russian and English")

        # Installed and removed in a root of its own, beside the machine's package database.
        root = os.path.join(tmp, "root")
        for folder in ("var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers"):
            os.makedirs(os.path.join(root, folder))
        open(os.path.join(root, "var/lib/dpkg/status"), "w").close()
        dpkg = ["dpkg", f"--root={root}", f"--log={os.path.join(tmp, 'dpkg.log')}", "--force-depends",
                "--force-script-chrootless", "--force-not-root", "--force-bad-path"]
        installed = run(*dpkg, "-i", deb)
        check(installed.returncode == 0, "it installs " + installed.stderr.strip())
        check(all(os.path.exists(os.path.join(root, p)) for p in FILES), "every file is in place")
        check(os.access(os.path.join(root, "usr/bin/zvontik-launch"), os.X_OK), "the launcher runs")
        validated = run("desktop-file-validate",
                        os.path.join(root, "usr/share/applications/org.example.Zvontik.desktop"))
        check(validated.returncode == 0, "the installed desktop entry is valid " + validated.stdout)
        metainfo = run("appstreamcli", "validate", "--no-net",
                       os.path.join(root, "usr/share/metainfo/org.example.Zvontik.metainfo.xml"))
        check(metainfo.returncode == 0, "the installed AppStream entry is valid " + metainfo.stdout)
        removed = run(*dpkg, "--purge", "zvontik")
        check(removed.returncode == 0, "it is removed " + removed.stderr.strip())
        left = [p for p in FILES if os.path.exists(os.path.join(root, p))]
        check(not left, f"nothing of it is left ({left})")

        lintian = run("lintian", "--no-tag-display-limit", deb)
        errors = [line for line in lintian.stdout.splitlines() if line.startswith("E:")]
        for line in lintian.stdout.splitlines():
            print("  lintian:", line)
        check(not errors, f"lintian reports no errors ({len(errors)})")


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]))
    passed = sum(checks)
    print(f"{passed} passed, {len(checks) - passed} failed")
    sys.exit(0 if checks and all(checks) else 1)
