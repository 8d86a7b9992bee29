#!/usr/bin/env python3
"""Compiles every source file of the program and its player (but those of Unix's own),
and the Windows-only sound probe, as Windows code, with MinGW-w64, the project's own
definitions and warnings, and -Werror: the Windows branches are checked on every build,
where no Qt for Windows is at hand. Qt's headers (the host's; their Windows parts are
the same) are system headers, so only our own lines count.

libmpg123's headers are the host's too, copied to a folder of their own: the host's
include folder holds its system's headers as well.

Usage: windows_compile.py COMPILER SOURCE_DIR QT_INCLUDE_DIR MPG123_INCLUDE_DIR [FLAG...]
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile


def main(compiler, source_dir, qt, mpg123, *flags):
    with tempfile.TemporaryDirectory() as headers:
        for name in ("mpg123.h", "fmt123.h", "syn123.h"):
            shutil.copy(os.path.join(mpg123, name), headers)
        return compile_all(compiler, source_dir, qt, headers, flags)


def compile_all(compiler, source_dir, qt, mpg123, flags):
    folders = sorted(root for root, _, _ in os.walk(os.path.join(source_dir, "src")))
    # A source of Unix's own (name_unix.cpp) has its Windows counterpart beside it.
    sources = sorted(os.path.join(root, name)
                     for root in folders for name in os.listdir(root)
                     if name.endswith(".cpp") and not name.endswith("_unix.cpp"))
    sources.append(os.path.join(source_dir, "tests", "sound_probe.cpp"))
    qt_includes = [qt] + [os.path.join(qt, m) for m in
                          ("QtCore", "QtGui", "QtWidgets", "QtMultimedia", "QtNetwork")]
    command = [compiler, "-std=c++17", "-fsyntax-only", "-Wall", "-Wextra", "-Werror",
               "-DUNICODE", "-D_UNICODE", '-DZVONTIK_VERSION="1.0.0.0"',
               '-DZVONTIK_PLAYER_DIR="."', '-DZVONTIK_SAMPLE_DIR="."', *flags]
    # Each library's own folder, as CMake gives it.
    for folder in folders:
        command += ["-I", folder]
    for folder in qt_includes + [mpg123]:
        command += ["-isystem", folder]

    def compile_one(source):
        result = subprocess.run(command + [source], capture_output=True, text=True)
        return source, result.returncode, result.stderr

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        for source, code, errors in pool.map(compile_one, sources):
            name = os.path.relpath(source, source_dir)
            if code == 0:
                print("ok:", name)
            else:
                failed += 1
                print("FAIL:", name)
                print(errors)
    print(f"{len(sources) - failed} compiled as Windows code, {failed} failed")
    return 1 if failed or not sources else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
