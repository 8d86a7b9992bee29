#!/usr/bin/env bash
# The Windows build, cross-built here (scripts/windows.sh) and run under Wine: every
# Windows test executable, then the real program, its installer and its uninstaller (and
# the installer's careful cases: a running clock, an earlier install, others' files; one
# kind of install at a time, a stale key, an uninstaller's copy, a Music of songs, the start
# at sign-in kept, /D= as NSIS takes it, the running-clock box in English), and
# the program with a sound server restarted mid-melody and killed across the alarm second,
# a 20-minute melody with the player's memory watched, the program ended by Esc and by
# «Выход» while it rings, through the night (its wake timer, one clock per session), and
# its clock text whole in the time formats Windows offers.
#
# Usage: windows_check.sh [build | CHECK...]. Without an argument it builds and runs every
# check; "build" only builds; a CHECK (wine_tests, program, installer, installer_cases, sound_faults,
# server_killed_across, long_melody, close, night, clock_text) runs that one on what was built. Each
# check makes a Wine prefix, an X server and a sound server of its own, so checks may run
# side by side.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$source_dir/build-windows"
checks=(wine_tests program installer installer_cases sound_faults server_killed_across long_melody close night clock_text)

run_check() {
    local kit
    kit=$(bash "$source_dir/scripts/windows-kit.sh")
    case "$1" in
    wine_tests)
        python3 "$source_dir/tests/wine_tests.py" "$out/build" "$kit" "$source_dir" ;;
    program)
        python3 "$source_dir/tests/windows_program.py" "$out/zvontik-1.0.0.0-portable" \
            "$out/zvontik-1.0.0.0-setup.exe" "$kit" "$source_dir" "$out/build/sound_probe.exe" ;;
    installer)
        python3 "$source_dir/tests/windows_installer.py" "$out/zvontik-1.0.0.0-setup.exe" "$kit" ;;
    installer_cases)
        python3 "$source_dir/tests/windows_installer_cases.py" "$out/zvontik-1.0.0.0-setup.exe" "$kit" \
            "$source_dir" ;;
    sound_faults)
        python3 "$source_dir/tests/windows_sound_faults.py" "$out/zvontik-1.0.0.0-portable" "$kit" ;;
    server_killed_across)
        python3 "$source_dir/tests/windows_sound_faults.py" "$out/zvontik-1.0.0.0-portable" "$kit" \
            killed_across ;;
    long_melody)
        python3 "$source_dir/tests/windows_long_melody.py" "$out/zvontik-1.0.0.0-portable" "$kit" ;;
    close)
        python3 "$source_dir/tests/windows_close.py" "$out/zvontik-1.0.0.0-portable" "$kit" ;;
    night)
        python3 "$source_dir/tests/windows_night.py" "$out/zvontik-1.0.0.0-portable" "$kit" \
            "$out/build/wake_probe.exe" ;;
    clock_text)
        python3 "$source_dir/tests/windows_clock_text.py" "$out/zvontik-1.0.0.0-portable" "$kit" ;;
    *)
        echo "windows_check.sh: no check named $1 (build, ${checks[*]})" >&2
        return 2 ;;
    esac
}

if [ $# -eq 0 ]; then
    bash "$source_dir/scripts/windows.sh"
    for check in "${checks[@]}"; do
        run_check "$check"
    done
elif [ "$1" = build ]; then
    bash "$source_dir/scripts/windows.sh"
else
    for check in "$@"; do
        run_check "$check"
    done
fi
