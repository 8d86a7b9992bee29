#!/usr/bin/env bash
# Installs what is missing, builds, and measures Zvontik against a bare Qt clock.
# Extra arguments go to bench/run.py (--rounds, --idle-seconds, --alarms, --soak-minutes).
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$source_dir/scripts/deps.sh" bench
cmake -S "$source_dir" -B "$source_dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVONTIK_BENCH=ON
cmake --build "$source_dir/build" --target zvontik zvontik_baseline zvontik_mapwatch -j "$(nproc)"
exec python3 "$source_dir/bench/run.py" "$source_dir/build" "$@"
