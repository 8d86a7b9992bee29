#!/usr/bin/env bash
# Builds the unit and widget tests once more with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them. Run after scripts/test.sh, which installs what
# they need. Any error, and any leak of ours, fails the run; leaks inside the system's
# D-Bus and PulseAudio libraries at exit are suppressed by name (tests/lsan.supp).
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$source_dir/build-sanitize"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$source_dir/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# The end-to-end runs measure time to the millisecond, which a sanitized build can't keep.
ctest --test-dir "$build" --output-on-failure -R '^tst_'
