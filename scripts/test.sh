#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$source_dir/scripts/deps.sh" test
cmake -S "$source_dir" -B "$source_dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="${ZVONTIK_WERROR:-OFF}"
cmake --build "$source_dir/build" -j "$(nproc)"
# The tests mostly wait (for an alarm's second, a melody's end, Wine), each with its own X
# server, sound server and Wine prefix: twice as many side by side as there are cores.
ctest --test-dir "$source_dir/build" --output-on-failure -j "$(( $(nproc) * 2 ))"
