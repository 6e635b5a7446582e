#!/usr/bin/env bash
# Installs the Debian packages that building and testing Brackwind needs.
# Quick when everything is already there: apt is only called for missing packages.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config dpkg-dev debian-archive-keyring
    libgtest-dev libbenchmark-dev
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libpng-dev libjpeg-dev libflac-dev libvorbis-dev libogg-dev zlib1g-dev libexpat1-dev
    libsndfile1-dev libcli11-dev libsoxr-dev sox hyperfine time
    xvfb xauth fonts-liberation
    help2man lintian lilv-utils liblilv-dev lv2-dev valgrind
    emscripten nodejs chromium
    # A desktop's tools: the install keeps its MIME cache (update-desktop-database);
    # the README renders folders of files with GNU parallel.
    desktop-file-utils parallel
)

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
apt-get update -qq >&2
apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
