#!/usr/bin/env bash
# Installs the Debian packages that building and testing Brackwind needs.
# Quick when everything is already there: apt is only called for missing packages.
#   install-deps.sh [--arm64]
# --arm64 adds what the arm64 cross build and its tests need: the cross toolchain,
# qemu-user (the tests and the build's helper programs run the arm64 binaries through
# qemu-aarch64, with no need for binfmt_misc) and the arm64 builds of the libraries
# the plug-in, the renderer and the tests link. For those it enables arm64 in dpkg
# (dpkg --add-architecture arm64): apt's sources are left as they are.
set -euo pipefail

arm64=false
case "${1:-}" in
    --arm64) arm64=true ;;
    "") ;;
    *) echo "usage: install-deps.sh [--arm64]" >&2; exit 2 ;;
esac

packages=(
    build-essential cmake ninja-build ccache pkg-config dpkg-dev debian-archive-keyring
    libgtest-dev libbenchmark-dev
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev libexpat1-dev
    libsndfile1-dev libcli11-dev libsoxr-dev sox hyperfine time
    xvfb xauth fonts-liberation
    help2man lintian lilv-utils liblilv-dev lv2-dev valgrind python3
    # The real-time checks: clang 22 with its RealtimeSanitizer run-time.
    clang-22 libclang-rt-22-dev
    emscripten nodejs chromium
    # A desktop's tools: the install keeps its MIME cache (update-desktop-database);
    # docs/renderer.md renders folders of files with GNU parallel.
    desktop-file-utils parallel
    # CLAP: the format's headers (CLAP 1.1.1, in DPF's source package), a CLAP plug-in
    # that the tests' own host runs to prove itself, and a CLAP host's plug-in scanner.
    dpf-source zam-plugins qtractor
    # The CLAP editor checks its host's window with xcb; its tests drag its knobs with
    # the X server's test extension.
    libxcb1-dev libxtst-dev
)

# The arm64 libraries sit beside the amd64 ones (multiarch: same headers, libraries in
# /usr/lib/aarch64-linux-gnu); lilv's tools are not multiarch, so the tests build a host
# program of their own against liblilv-dev:arm64.
arm64_libraries=(
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev libexpat1-dev
    libsndfile1-dev libsoxr-dev libgtest-dev liblilv-dev lv2-dev libxcb1-dev
)
if $arm64; then
    packages+=(crossbuild-essential-arm64 qemu-user "${arm64_libraries[@]/%/:arm64}")
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
# npm (for the web tests' lock file) comes with some builds of nodejs; Debian's own
# nodejs needs the npm package beside it.
command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing Debian packages: ${missing[*]}" >&2
    echo "install-deps: run as root, or install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
if $arm64 && ! dpkg --print-foreign-architectures | grep -qx arm64; then
    dpkg --add-architecture arm64
fi
# Other builds on the machine may be running apt: wait for dpkg's lock, not fail on it.
apt_wait=(-o DPkg::Lock::Timeout=1800)
apt-get "${apt_wait[@]}" update -qq >&2
apt-get "${apt_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}" >&2
