#!/usr/bin/env bash
# Installs the Debian packages that are missing for "run" (build and start the program),
# "test" (also run every test), "bench" (also build the benchmark's tools), "package"
# (build the Debian package) or "windows" (cross-build and pack for Windows). Installs nothing when all are there.
set -euo pipefail

run_packages=(
    cmake g++ make
    qt6-base-dev qt6-multimedia-dev libmpg123-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    fonts-liberation
)
test_packages=(
    python3 gstreamer1.0-tools xvfb xdotool x11-apps x11-utils x11-xserver-utils pulseaudio pulseaudio-utils desktop-file-utils
    locales binutils-mingw-w64-x86-64 g++-mingw-w64-x86-64-posix dpkg-dev lintian appstream lame weston qt6-wayland
    ninja-build qt6-base-dev-tools qt6-shadertools-dev xz-utils nsis zip wine wine64 libfaketime faketime
    imagemagick dbus-daemon xdg-desktop-portal libglib2.0-bin systemd
    fonts-droid-fallback fonts-nanum
)
bench_packages=(libxcb1-dev)
# The Windows build: the cross-compiler, the host's moc/rcc/uic, the installer maker and
# Wine to run it; dpkg-dev, curl and make build libmpg123 for Windows from Debian's source,
# and with the shader tools Qt for Windows when no kit is there.
windows_packages=(
    cmake g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 ninja-build make curl
    qt6-base-dev qt6-base-dev-tools qt6-shadertools-dev dpkg-dev xz-utils nsis zip wine wine64
)
package_packages=(dpkg-dev)

case "${1:-run}" in
    run) wanted=("${run_packages[@]}") ;;
    test) wanted=("${run_packages[@]}" "${test_packages[@]}") ;;
    bench) wanted=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
    package) wanted=("${run_packages[@]}" "${package_packages[@]}") ;;
    windows) wanted=("${windows_packages[@]}") ;;
    *) echo "usage: $0 run|test|bench|package|windows" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Install them as root (apt-get install ...), or install sudo, and run this again." >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y "${missing[@]}"
