#!/usr/bin/env bash
# qtractor_scan.sh SCANNER CLAP: Debian's Qtractor plug-in scanner reads "CLAP:PATH"
# lines on its standard input and prints what it found, a line per plug-in:
#   CLAP|name|audio ins:outs|MIDI ins:outs|parameters:outputs|flags|path|index|id
# Brackwind must show as one plug-in, stereo in and out, no MIDI, its 4 parameters.
set -euo pipefail
scanner="$1" clap="$2"
output="$(echo "CLAP:$clap" | timeout 60 "$scanner" 2>&1)" || { echo "the scanner failed:"; echo "$output"; exit 1; }
echo "$output"
lines="$(grep "^CLAP|" <<<"$output" || true)"
[ "$(grep -c . <<<"$lines")" -eq 1 ] || { echo "expected one CLAP plug-in line"; exit 1; }
IFS='|' read -r format name audio midi controls _flags path index _id <<<"$lines"
fail=0
expect() { [ "$2" = "$3" ] || { echo "$1: expected '$3', got '$2'"; fail=1; }; }
expect format "$format" CLAP
expect name "$name" Brackwind
expect "audio ins:outs" "$audio" 2:2
expect "MIDI ins:outs" "$midi" 0:0
expect "parameters:outputs" "$controls" 4:0
expect path "$path" "$clap"
expect index "$index" 0
exit $fail
