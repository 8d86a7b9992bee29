#!/usr/bin/env bash
# Prints the folder of libmpg123 and libsyn123 for 64-bit Windows (MinGW-w64), making it
# first when the cache has none: cross-built from Debian 12's own source package of mpg123
# (well under a minute). Everything else it says goes to standard error.
#
# Safe to run from several clones at once, as scripts/windows-kit.sh is: one makes it while
# the others wait, in a folder of its own moved into place only when complete.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${ZVONTIK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zvontik-windows}
version=1.31.2-1+deb12u1
lib="$cache/mpg123-1.31.2-mingw64"

if [ -f "$lib/.complete" ]; then
    echo "$lib"
    exit 0
fi
mkdir -p "$cache"
exec 9>"$cache/.lock-mpg123"
flock 9
if [ -f "$lib/.complete" ]; then
    echo "$lib"
    exit 0
fi
rm -rf "$cache"/.making-mpg123.*
staging=$(mktemp -d "$cache/.making-mpg123.XXXXXX")
trap 'rm -rf "$staging"' EXIT
made="$staging/mpg123-1.31.2-mingw64"

echo "Building libmpg123 for Windows from Debian's source package into $lib" >&2
work="$staging/src"
source "$source_dir/scripts/debian-source.sh"
debian_source "$work" "mpg123=$version"

tree=$(find "$work" -maxdepth 1 -type d -name 'mpg123-*' | head -1)
# Only the two libraries: no player, no audio output modules. The generic x86-64 decoder
# with its SIMD variants chosen at run time.
(
    cd "$tree"
    ./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --prefix="$made" \
        --enable-shared --disable-static --disable-components --enable-libmpg123 \
        --enable-libsyn123 --disable-modules --with-cpu=x86-64 >&2
    make -j "$(nproc)" >&2
    make install >&2
)
x86_64-w64-mingw32-strip --strip-unneeded "$made"/bin/*.dll >&2
rm -rf "$work"
touch "$made/.complete"
rm -rf "$lib"
mv "$made" "$lib"
echo "$lib"
