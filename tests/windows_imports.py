#!/usr/bin/env python3
"""Checks a Windows program folder: every DLL that its programs and plugins import is in
the folder or is one of Windows' own, and every DLL in the folder is needed.

Usage: windows_imports.py FOLDER
"""
import os
import subprocess
import sys

# Windows' own libraries that Qt, MinGW's runtime and the programs import.
SYSTEM = {
    "advapi32", "authz", "bcrypt", "comctl32", "comdlg32", "crypt32", "d3d11", "d3d12", "d3d9",
    "dnsapi", "dwmapi", "dwrite", "dxgi", "gdi32", "imm32", "iphlpapi", "kernel32", "ksuser",
    "mf", "mfplat", "mfreadwrite", "mpr", "msvcrt", "netapi32", "ntdll", "ole32", "oleaut32",
    "powrprof", "propsys", "secur32", "setupapi", "shcore", "shell32", "shlwapi", "strmiids",
    "user32", "userenv", "uxtheme", "version", "winmm", "winspool.drv", "wtsapi32", "ws2_32",
    "evr", "mfcore", "winhttp", "wldap32", "normaliz", "mswsock", "avrt", "d2d1", "dxva2",
}


def imports(path):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], capture_output=True,
                          text=True, check=True).stdout
    return [line.split("DLL Name:")[1].strip() for line in dump.splitlines() if "DLL Name:" in line]


def main(folder):
    binaries = []
    for root, _, names in os.walk(folder):
        binaries += [os.path.join(root, n) for n in names if n.lower().endswith((".exe", ".dll"))]
    beside = {n.lower() for n in os.listdir(folder) if n.lower().endswith(".dll")}
    needed, problems = set(), []
    for binary in sorted(binaries):
        for name in imports(binary):
            lower = name.lower()
            if lower in beside:
                needed.add(lower)
            elif lower.removesuffix(".dll") not in SYSTEM and not lower.startswith("api-ms-win-"):
                problems.append(f"{os.path.relpath(binary, folder)} needs {name}, which is missing")
    problems += [f"{name} is in the folder but nothing loads it" for name in sorted(beside - needed)]
    for problem in problems:
        print("FAIL:", problem)
    print(f"{len(binaries)} programs and libraries checked, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
