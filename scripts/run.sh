#!/usr/bin/env bash
# Installs what is missing, builds the alarm clock and starts it the way the menu entry
# does: through the launcher, in the user's data folder.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$source_dir/scripts/deps.sh" run
cmake -S "$source_dir" -B "$source_dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$source_dir/build" --target zvontik -j "$(nproc)"

echo "Zvontik runs in ${XDG_DATA_HOME:-$HOME/.local/share}/zvontik; its settings files are in its Music folder."
exec "$source_dir/src/launcher/zvontik-launch" "$source_dir/build/zvontik" "$source_dir/resources/zvontik.mp3"
