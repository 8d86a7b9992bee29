#!/usr/bin/env bash
# Builds the program and its tests once more with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them, the end-to-end runs included; then builds the
# player process and its tests with ThreadSanitizer and runs those. Run after
# scripts/test.sh, which installs what they need.
#
# Any error, and any leak of ours, fails the run (a program that leaks exits non-zero, and
# its end-to-end run fails); leaks inside the system's D-Bus, PulseAudio, GLib and
# GStreamer libraries at exit are suppressed by name (tests/lsan.supp). A data race or
# lock-order inversion in our code fails the run (tests/tsan_check.py).
#
# ThreadSanitizer can't see the system libraries synchronise, so it doesn't look at what
# they do through its interceptors (memcpy, free, ...) either: it would report their own
# hand-overs between threads, hundreds a run, and writing each report holds every thread
# of the player for a while. On two cores that held it for seconds, past the deadlines
# its tests check. Our own code is watched as before, its locks and threads included.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Timing checks of the tests allow for the sanitizers' slowness.
export ZVONTIK_LOOSE_TIMING=1

build="$source_dir/build-sanitize"
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="${ZVONTIK_WERROR:-OFF}"
cmake --build "$build" -j "$(nproc)"
(
    export ASAN_OPTIONS="detect_leaks=1"
    export LSAN_OPTIONS="suppressions=$source_dir/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ctest --test-dir "$build" --output-on-failure -j "$(( $(nproc) * 2 ))" -R '^(tst|e2e)_'
)

tsan_build="$source_dir/build-tsan"
# The player's own tests one function each (not the slow-encoder re-runs).
tsan_tests='^(tst_player_[A-Za-z]+|tst_mediaplayer|tst_alarmplayback|tst_playerprotocol|tst_deadline)$'
cmake -S "$source_dir" -B "$tsan_build" -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" -DCMAKE_COMPILE_WARNING_AS_ERROR="${ZVONTIK_WERROR:-OFF}"
cmake --build "$tsan_build" -j "$(nproc)" \
    --target zvontik-player tst_player tst_mediaplayer tst_alarmplayback tst_playerprotocol tst_deadline
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# Each process writes its reports to a file of its own; the check reads them all.
TSAN_OPTIONS="log_path=$logs/tsan:exitcode=0:die_after_fork=0:report_signal_unsafe=0:ignore_noninstrumented_modules=1" \
    ctest --test-dir "$tsan_build" --output-on-failure -j "$(( $(nproc) * 2 ))" -R "$tsan_tests"
shopt -s nullglob
python3 "$source_dir/tests/tsan_check.py" "$source_dir" "$logs"/tsan.*
