#!/usr/bin/env python3
"""The Windows version block compiles with MinGW's windres, and the compiled resource holds
file and product version 1.0.0.0 and the Russian strings, in code page 1251.

Usage: windows_resource.py WINDRES RESOURCE.rc
"""
import os
import struct
import subprocess
import sys
import tempfile

FIXED_FILE_INFO = struct.pack("<I", 0xFEEF04BD)


def utf16(text):
    return text.encode("utf-16-le")


def main(windres, rc):
    checks = []

    def check(condition, message):
        checks.append(bool(condition))
        print(("ok: " if condition else "FAIL: ") + message)

    with tempfile.TemporaryDirectory() as tmp:
        res = os.path.join(tmp, "zvontik.res")
        # The host's C preprocessor: the file needs no Windows headers.
        result = subprocess.run([windres, "--preprocessor=cpp", "--preprocessor-arg=-DRC_INVOKED",
                                 os.path.basename(rc), "-O", "res", "-o", res],
                                cwd=os.path.dirname(os.path.abspath(rc)),
                                capture_output=True, text=True)
        check(result.returncode == 0, "windres compiles the resource " + result.stderr.strip())
        data = open(res, "rb").read() if result.returncode == 0 else b""

    at = data.find(FIXED_FILE_INFO)
    check(at >= 0, "the compiled resource has a version block")
    if at >= 0:
        _, _, file_ms, file_ls, product_ms, product_ls = struct.unpack("<6I", data[at:at + 24])
        check((file_ms, file_ls) == (0x10000, 0), "file version 1.0.0.0")
        check((product_ms, product_ls) == (0x10000, 0), "product version 1.0.0.0")
    for key in ("FileDescription", "ProductName"):
        entry = utf16(key) + b"\0\0"
        found = data.find(entry)
        check(found >= 0 and utf16("Звонтик") in data[found:found + 64],
              f"{key} is «Звонтик» (read from Windows-1251)")
    check(utf16("1.0.0.0") in data, "the version strings read 1.0.0.0")
    check(utf16("041904E3") in data, "the strings are Russian, code page 1251")
    check(struct.pack("<HH", 0x0419, 1251) in data, "the translation names Russian, code page 1251")

    passed = sum(checks)
    print(f"{passed} passed, {len(checks) - passed} failed")
    return 0 if all(checks) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
