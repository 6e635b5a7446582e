#!/usr/bin/env bash
# brackwind-render against sox's own reverb, end to end: a 10-minute 48 kHz stereo
# 24-bit WAV (made with sox) to a 32-bit float WAV, timed with hyperfine, then the
# peak memory of both (GNU time) on 1- and 10-minute inputs.
#   bash bench/render-vs-sox.sh [RUNS]     (default 5 runs each)
# Uses the Release build in build/release (bash scripts/install.sh or scripts/test.sh
# makes it); RENDER and PLUGIN override the program and the bundle.
set -euo pipefail

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUNS="${1:-5}"
RENDER="${RENDER:-$REPO/build/release/tools/render/brackwind-render}"
PLUGIN="${PLUGIN:-$REPO/build/release/plugin/Brackwind_artefacts/Release/VST3/Brackwind.vst3}"

bash "$REPO/scripts/install-deps.sh"
for tool in sox hyperfine /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "render-vs-sox: $tool is missing" >&2; exit 1; }
done
[ -x "$RENDER" ] || { echo "render-vs-sox: no $RENDER (build first)" >&2; exit 1; }
[ -d "$PLUGIN" ] || { echo "render-vs-sox: no $PLUGIN (build first)" >&2; exit 1; }

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# Noise bursts over a chord, with quiet stretches: something for a reverb to work on.
make_input() { # SECONDS FILE
    sox -n -r 48000 -c 2 -b 24 "$2" synth "$1" pinknoise synth "$1" sine amod 2 0 vol 0.4
}
make_input 600 "$WORK/in10.wav"
make_input 60 "$WORK/in1.wav"

sox_command() { echo "sox $1 -e floating-point -b 32 $WORK/sox.wav reverb"; }
render_command() { echo "$RENDER $1 $WORK/render.wav --plugin $PLUGIN"; }

echo "== time: 10 minutes, 48 kHz stereo 24-bit WAV to 32-bit float WAV ($RUNS runs each)"
hyperfine --warmup 1 --runs "$RUNS" --export-json "$WORK/times.json" \
    -n "sox reverb" "$(sox_command "$WORK/in10.wav")" \
    -n "brackwind-render" "$(render_command "$WORK/in10.wav")"

mean() { # NAME: mean seconds from hyperfine's JSON (read without its spaces)
    tr -d '\n ' <"$WORK/times.json" | grep -o "\"command\":\"${1// /}\",\"mean\":[0-9.e+-]*" | sed 's/.*"mean"://'
}
sox_mean="$(mean "sox reverb")"
render_mean="$(mean "brackwind-render")"
awk -v s="$sox_mean" -v r="$render_mean" \
    'BEGIN { printf "sox reverb %.2f s, brackwind-render %.2f s: brackwind-render is %.2fx as fast\n", s, r, s / r }'

peak() { # COMMAND...: peak resident memory in MiB
    /usr/bin/time -v "$@" 2>&1 >/dev/null | awk '/Maximum resident set size/ { printf "%.1f MiB", $NF / 1024 }'
}
echo "== peak memory (GNU time, maximum resident set size)"
for minutes in 1 10; do
    input="$WORK/in$minutes.wav"
    # shellcheck disable=SC2046
    echo "$minutes min: sox $(peak $(sox_command "$input")), brackwind-render $(peak $(render_command "$input"))"
done
