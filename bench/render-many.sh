#!/usr/bin/env bash
# A folder of files rendered with GNU parallel (one render per core) against a plain
# shell loop over the same files, timed with hyperfine: 8 one-minute 48 kHz stereo
# 24-bit WAVs (made with sox), each to a 32-bit float WAV.
#   bash bench/render-many.sh [RUNS]     (default 5 runs each)
# Uses the Release build in build/release; RENDER and PLUGIN override the program and
# the bundle.
set -euo pipefail

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-5}"
RENDER="${RENDER:-$REPO/build/release/tools/render/brackwind-render}"
PLUGIN="${PLUGIN:-$REPO/build/release/plugin/Brackwind_artefacts/Release/VST3/Brackwind.vst3}"

bash "$REPO/scripts/install-deps.sh"
for tool in sox hyperfine parallel; do
    command -v "$tool" >/dev/null || { echo "render-many: $tool is missing" >&2; exit 1; }
done
[ -x "$RENDER" ] || { echo "render-many: no $RENDER (build first)" >&2; exit 1; }
[ -d "$PLUGIN" ] || { echo "render-many: no $PLUGIN (build first)" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/in" "$WORK/out"
for i in 1 2 3 4 5 6 7 8; do
    sox -n -r 48000 -c 2 -b 24 "$WORK/in/take-$i.wav" synth 60 pinknoise synth 60 sine amod 2 0 vol 0.4
done

cd "$WORK"
options="--dry-wet 0.45 --comb-time 0.08 --feedback 0.7 --plugin $PLUGIN"
echo "== $(nproc) cores; 8 files of 1 minute ($RUNS runs each)"
hyperfine --warmup 1 --runs "$RUNS" --prepare 'rm -f out/*.wav' \
    -n "shell loop" "for f in in/*.wav; do $RENDER \"\$f\" \"out/\$(basename \"\$f\")\" $options >/dev/null; done" \
    -n "parallel" "parallel $RENDER {} out/{/} $options ::: in/*.wav >/dev/null"
[ "$(ls out/*.wav | wc -l)" -eq 8 ] || { echo "render-many: the renders did not write 8 files" >&2; exit 1; }
