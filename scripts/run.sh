#!/usr/bin/env bash
# Installs what is missing, builds the alarm clock and starts it in the user's data folder,
# whose "Music" folder gets the sample melody when it holds no melody yet.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

bash "$source_dir/scripts/deps.sh" run
cmake -S "$source_dir" -B "$source_dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$source_dir/build" --target zvontik -j "$(nproc)"

data_dir="${XDG_DATA_HOME:-$HOME/.local/share}/zvontik"
music="$data_dir/Music"
mkdir -p "$music"
if ! find "$music" -maxdepth 1 -type f -iname '*.mp3' | grep -q .; then
    cp "$source_dir/resources/zvontik.mp3" "$music/zvontik.mp3"
    # The sample melody is the chosen one until the user picks another.
    [ -e "$music/Musica.txt" ] || printf '%s' "$music/zvontik.mp3" > "$music/Musica.txt"
fi

cd "$data_dir"
echo "Zvontik runs in $data_dir; its settings files are in $music."
exec "$source_dir/build/zvontik"
