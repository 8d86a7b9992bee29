#!/usr/bin/env bash
# Builds the program and its unit and widget tests once more with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them, the end-to-end runs included. Run after
# scripts/test.sh, which installs what they need. Any error, and any leak of ours, fails
# the run (a program that leaks exits non-zero, and its end-to-end run fails); leaks
# inside the system's D-Bus and PulseAudio libraries at exit are suppressed by name
# (tests/lsan.supp).
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$source_dir/build-sanitize"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$source_dir/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -R '^(tst|e2e)_'
