#!/usr/bin/env bash
# The Windows build, cross-built here (scripts/windows.sh) and run under Wine: every
# Windows test executable, then the real program, its installer and its uninstaller (and
# the installer's careful cases: a running clock, an earlier install, others' files), and
# the program with a sound server restarted mid-melody, ended by Esc and by «Выход» while
# it rings, and through the night (its wake timer, one clock per session).
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$source_dir/build-windows"
bash "$source_dir/scripts/windows.sh"
kit=$(bash "$source_dir/scripts/windows-kit.sh")
python3 "$source_dir/tests/wine_tests.py" "$out/build" "$kit" "$source_dir"
python3 "$source_dir/tests/windows_program.py" "$out/zvontik-1.0.0.0-portable" \
    "$out/zvontik-1.0.0.0-setup.exe" "$kit" "$source_dir" "$out/build/sound_probe.exe"
python3 "$source_dir/tests/windows_installer.py" "$out/zvontik-1.0.0.0-setup.exe" "$kit"
python3 "$source_dir/tests/windows_sound_faults.py" "$out/zvontik-1.0.0.0-portable" "$kit"
python3 "$source_dir/tests/windows_close.py" "$out/zvontik-1.0.0.0-portable" "$kit"
python3 "$source_dir/tests/windows_night.py" "$out/zvontik-1.0.0.0-portable" "$kit" \
    "$out/build/wake_probe.exe"
