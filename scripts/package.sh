#!/usr/bin/env bash
# Installs what is missing, builds the alarm clock and packs it as a Debian package,
# build/zvontik_<version>_<arch>.deb; install it with `apt install ./build/zvontik_…deb`.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$source_dir/scripts/deps.sh" package
cmake -S "$source_dir" -B "$source_dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$source_dir/build" -j "$(nproc)"
(cd "$source_dir/build" && cpack -G DEB)
ls "$source_dir"/build/zvontik_*.deb
