#!/usr/bin/env bash
# Prints the folder of Qt 6.4.2 for 64-bit Windows (qtbase and qtmultimedia, MinGW-w64,
# posix threads), making it first when the cache has none: from the ready-built archive
# in ../shared/windows-kit/ when it is there, otherwise built from Debian 12's own source
# packages (about 6 minutes on 15 cores). Everything else it says goes to standard error.
#
# Safe to run from several clones at once: one makes the kit while the others wait for it,
# and a kit is made in a folder of its own and moved into place only when complete.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${ZVONTIK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zvontik-windows}
kit="$cache/qt-6.4.2-mingw64"
# ZVONTIK_WINDOWS_KIT_ARCHIVE=none builds from the sources even where the archive is.
archive=${ZVONTIK_WINDOWS_KIT_ARCHIVE:-$source_dir/../shared/windows-kit/qt-6.4.2-mingw64.tar.xz}
archive_sha256=b653c86511b8ae1f7340f2748646e70ccff72928c6d6ba51a34bdf1abc39c6df

if [ -f "$kit/.complete" ]; then
    echo "$kit"
    exit 0
fi
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
# Another run may have made it while this one waited.
if [ -f "$kit/.complete" ]; then
    echo "$kit"
    exit 0
fi
# What a run that was killed left half-made; none is being made while the lock is held.
rm -rf "$cache"/.making.*
staging=$(mktemp -d "$cache/.making.XXXXXX")
trap 'rm -rf "$staging"' EXIT
made="$staging/qt-6.4.2-mingw64"

# A kit left half-made by a run that was stopped is replaced.
finish() {
    touch "$made/.complete"
    rm -rf "$kit"
    mv "$made" "$kit"
    echo "$kit"
}

if [ -f "$archive" ]; then
    echo "Unpacking Qt for Windows from $archive" >&2
    echo "$archive_sha256  $archive" | sha256sum --check --quiet >&2
    tar -C "$staging" -xf "$archive"
    finish
    exit 0
fi

echo "Building Qt for Windows from Debian's source packages into $kit" >&2
work="$staging/src"
source "$source_dir/scripts/debian-source.sh"
debian_source "$work" qt6-base=6.4.2+dfsg-10 qt6-multimedia=6.4.2-5

toolchain="$source_dir/cmake/mingw-w64.cmake"
jobs=$(nproc)
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX="$made" -DQT_HOST_PATH=/usr
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF -DBUILD_WITH_PCH=OFF)

base=$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
cmake -S "$base" -B "$work/base-build" "${common[@]}" -DQT_QMAKE_TARGET_MKSPEC=win32-g++ \
    -DFEATURE_opengl=OFF -DINPUT_opengl=no -DFEATURE_opengl_dynamic=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_openssl=OFF -DFEATURE_icu=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_directwrite3=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_doubleconversion=OFF -DFEATURE_freetype=ON \
    -DFEATURE_harfbuzz=ON -DFEATURE_jpeg=ON -DFEATURE_png=ON >&2
cmake --build "$work/base-build" -j "$jobs" >&2
cmake --install "$work/base-build" >&2

multimedia=$(find "$work" -maxdepth 1 -type d -name 'qt6-multimedia-*' | head -1)
# Qt 6.4.2 loads Media Foundation's platform library as "Mfplat.dll" through
# QSystemLibrary, which adds ".dll" again: the resampler is then missing and no audio
# output opens, on real Windows too.
mfplat="$multimedia/src/multimedia/windows/qwindowsmediafoundation_p.h"
grep -q 'm_mfplat(QStringLiteral("Mfplat.dll"))' "$mfplat"
sed -i 's/m_mfplat(QStringLiteral("Mfplat.dll"))/m_mfplat(QStringLiteral("Mfplat"))/' "$mfplat"
# Qt's sources and FindWMF name Windows headers and libraries with capitals that
# MinGW-w64's lower-case files don't have on a case-sensitive disk.
aliases="$work/include-aliases"
mkdir -p "$aliases"
for header in Mferror.h Wmcodecdsp.h Mfidl.h Mfreadwrite.h Dbt.h InitGuid.h \
              Functiondiscoverykeys_devpkey.h; do
    lower=$(echo "$header" | tr '[:upper:]' '[:lower:]')
    echo "#include <$lower>" > "$aliases/$header"
done
echo '#include <QtCore/qurl.h>' > "$aliases/QUrl.h"
mingw_lib=/usr/x86_64-w64-mingw32/lib
cmake -S "$multimedia" -B "$work/multimedia-build" "${common[@]}" \
    -DCMAKE_PREFIX_PATH="$made" -DCMAKE_CXX_FLAGS="-idirafter $aliases" \
    -DFEATURE_ffmpeg=OFF -DFEATURE_spatialaudio=OFF -DFEATURE_wmf=ON \
    -DWMF_MF_LIBRARY="$mingw_lib/libmf.a" -DWMF_MFPLAT_LIBRARY="$mingw_lib/libmfplat.a" \
    -DWMF_MFUUID_LIBRARY="$mingw_lib/libmfuuid.a" -DWMF_MFCORE_LIBRARY="$mingw_lib/libmfcore.a" \
    -DWMF_PROPSYS_LIBRARY="$mingw_lib/libpropsys.a" \
    -DQt6ShaderTools_DIR=/usr/lib/x86_64-linux-gnu/cmake/Qt6ShaderTools >&2
cmake --build "$work/multimedia-build" -j "$jobs" >&2
cmake --install "$work/multimedia-build" >&2
find "$made" -name '*.dll' -exec x86_64-w64-mingw32-strip --strip-unneeded {} + >&2
rm -rf "$work"
finish
