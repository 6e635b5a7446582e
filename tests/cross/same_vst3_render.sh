#!/usr/bin/env bash
# The cross build's brackwind-render on its VST3 bundle, run through the emulator, writes
# the same bytes as the host build's renderer on the host's bundle: the same input file
# with the same automation, a factory preset, and the built-in demo signal; and the
# factory presets it generated under the emulator are the host's, byte for byte.
#   same_vst3_render.sh EMULATOR RENDER BUNDLE PRESET_DIR HOST_RENDER HOST_BUNDLE HOST_PRESET_DIR AUTOMATION
set -euo pipefail
read -r -a emulator <<<"$1"
render="$2" bundle="$3" presets="$4" host_render="$5" host_bundle="$6" host_presets="$7" automation="$8"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
failures=0

for preset in "$host_presets"/*.vstpreset; do
    if ! cmp -s "$preset" "$presets/$(basename "$preset")"; then
        echo "FAIL: $(basename "$preset") differs from the host build's"; failures=$((failures + 1))
    fi
done
[ "$(ls "$presets" | wc -l)" = "$(ls "$host_presets" | wc -l)" ] || { echo "FAIL: not the same presets"; failures=$((failures + 1)); }

# A fixed input: a stereo noise burst (repeatable seed), then silence for the tail.
input="$work/in.wav"
sox -R -n -r 48000 -c 2 -b 24 "$input" synth 0.6 pinknoise vol 0.5 pad 0 1.4

# A preset file of the host build's (by path: the machine's preset folders play no part).
cp "$host_presets/Frozen Pad.vstpreset" "$work/frozen-pad.vstpreset"

# name | input (none: the demo signal) | output | options
cases=(
    "automation|$input|out.wav|--automation $automation --tail 1"
    "preset, 24-bit FLAC|$input|out.flac|--preset $work/frozen-pad.vstpreset --tail 1"
    "demo signal, 16-bit at 44100 Hz||out.wav|--bits 16 --rate 44100 --variation 0.8 --tail 0.5"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name in out options <<<"$entry"
    read -r -a args <<<"$options"
    mkdir -p "$work/host" "$work/target"
    "$host_render" ${in:+"$in"} "$work/host/$out" "${args[@]}" --plugin "$host_bundle" >/dev/null
    "${emulator[@]}" "$render" ${in:+"$in"} "$work/target/$out" "${args[@]}" --plugin "$bundle" >/dev/null
    if cmp "$work/host/$out" "$work/target/$out"; then
        echo "ok: $name ($(stat -c %s "$work/host/$out") bytes)"
    else
        echo "FAIL: $name: the renders differ"; failures=$((failures + 1))
    fi
    rm -rf "$work/host" "$work/target"
done
exit $failures
