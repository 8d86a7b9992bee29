#!/usr/bin/env bash
# Cross-builds Zvontik for 64-bit Windows on Debian 12 and packs it. Installs what is
# missing, takes Qt for Windows from scripts/windows-kit.sh, builds the program, its
# player and the tests that run on Windows into build-windows/build, and makes:
#   build-windows/zvontik-1.0.0.0-portable/      the program, ready to run from here
#   build-windows/zvontik-1.0.0.0-portable.zip   the same folder, packed
#   build-windows/zvontik-1.0.0.0-setup.exe      the installer (NSIS)
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$source_dir/build-windows"
version=1.0.0.0

bash "$source_dir/scripts/deps.sh" windows
kit=$(bash "$source_dir/scripts/windows-kit.sh")
mpg123=$(bash "$source_dir/scripts/windows-mpg123.sh")

build="$out/build"
cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON \
    -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64.cmake" -DCMAKE_PREFIX_PATH="$kit;$mpg123" \
    -DQT_HOST_PATH=/usr -DCMAKE_COMPILE_WARNING_AS_ERROR="${ZVONTIK_WERROR:-OFF}"
cmake --build "$build" -j "$(nproc)"
# The decoder's DLLs beside the tests there too.
cp "$mpg123/bin/libmpg123-0.dll" "$mpg123/bin/libsyn123-0.dll" "$build/"

# The portable folder: the two programs, the DLLs and plugins they load, and the melody
# folder as the Linux launcher makes it.
portable="$out/zvontik-$version-portable"
rm -rf "$portable"
mkdir -p "$portable"
cp "$build/zvontik.exe" "$build/zvontik-player.exe" "$portable/"
# The sample melody, which rings when the chosen one cannot be played.
cp "$source_dir/resources/zvontik.mp3" "$portable/"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Multimedia Qt6Network; do
    cp "$kit/bin/$dll.dll" "$portable/"
done
cp "$mpg123/bin/libmpg123-0.dll" "$mpg123/bin/libsyn123-0.dll" "$portable/"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    cp "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)" "$portable/"
done
for plugin in platforms/qwindows imageformats/qjpeg styles/qwindowsvistastyle \
              multimedia/windowsmediaplugin; do
    mkdir -p "$portable/$(dirname "$plugin")"
    cp "$kit/plugins/$plugin.dll" "$portable/$plugin.dll"
done
# MinGW ships its runtime with debugging information.
x86_64-w64-mingw32-strip --strip-unneeded "$portable"/*.exe "$portable"/lib*.dll
python3 "$source_dir/tests/windows_imports.py" "$portable"

music="$portable/Music"
mkdir -p "$music"
cp "$source_dir/resources/zvontik.mp3" "$music/"
printf 12 > "$music/00.txt"
printf 0 > "$music/01.txt"
printf 0 > "$music/02.txt"
# A folder that moves has no fixed full path: the name alone is looked for in Music.
printf zvontik.mp3 > "$music/Musica.txt"

rm -f "$portable.zip"
(cd "$out" && zip -qrX "$(basename "$portable").zip" "$(basename "$portable")")

# The installer lists the program's files one by one and records each as it puts it in
# place, so its uninstaller removes exactly those, unchanged, and never the user's Music
# folder.
nsis="$out/nsis"
rm -rf "$nsis"
mkdir -p "$nsis"
(
    cd "$portable"
    find . -path ./Music -prune -o -type d -print | sort | sed '1d; s|^\./||' > "$nsis/dirs"
    find . -path ./Music -prune -o -type f -print | sort | sed 's|^\./||' > "$nsis/files"
)
{
    echo 'SetOutPath "$INSTDIR"'
    while read -r file; do
        dir=$(dirname "$file")
        [ "$dir" = . ] && dir= || dir="\\${dir//\//\\}"
        echo "SetOutPath \"\$INSTDIR$dir\""
        echo "File \"$portable/$file\""
        echo "!insertmacro RECORD \"${file//\//\\}\""
    done < "$nsis/files"
} > "$nsis/files.nsh"
{
    while read -r file; do
        echo "!insertmacro REMOVE \"${file//\//\\}\""
    done < "$nsis/files"
    sort -r "$nsis/dirs" | while read -r dir; do
        echo "RMDir \"\$INSTDIR\\${dir//\//\\}\""
    done
} > "$nsis/unfiles.nsh"
cp "$source_dir/packaging/zvontik.nsi" "$nsis/"
makensis -V2 -DPORTABLE="$portable" -DICON="$source_dir/resources/zvontik.ico" \
    -DOUTFILE="$out/zvontik-$version-setup.exe" "$nsis/zvontik.nsi"

echo "Portable folder: $portable ($(du -sh "$portable" | cut -f1))"
echo "Zip:             $portable.zip ($(du -h "$portable.zip" | cut -f1))"
echo "Installer:       $out/zvontik-$version-setup.exe ($(du -h "$out/zvontik-$version-setup.exe" | cut -f1))"
