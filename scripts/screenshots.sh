#!/usr/bin/env bash
# Writes screenshots of the editor at a few parameter settings into docs/.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build/release)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target brackwind_screenshots -j2
"$build/tools/screenshots/brackwind_screenshots" "$root/docs"
