#!/usr/bin/env bash
# The cross build's LV2 bundle, through the tests' own lilv host built for the same
# architecture and run through the emulator, lists the factory presets and renders the
# same bytes as the host build's bundle through the host build of that program: at the
# defaults, with automation (patch:Set messages), and from a preset.
#   same_lv2_render.sh EMULATOR LV2_RENDER BUNDLE HOST_LV2_RENDER HOST_BUNDLE PLUGIN_URI PRESET_SOURCE
set -euo pipefail
read -r -a emulator <<<"$1"
program="$2" bundle="$3" host_program="$4" host_bundle="$5" uri="$6" source="$7"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The factory presets by name, sorted as the host program sorts its labels.
sed -n 's/^\([^#|][^|]*\)|.*/\1/p' "$source" | sed 's/^ *//; s/ *$//' | LC_ALL=C sort >"$work/factory"
"$host_program" "$host_bundle" "$uri" presets | LC_ALL=C sort >"$work/host-presets"
"${emulator[@]}" "$program" "$bundle" "$uri" presets | LC_ALL=C sort >"$work/target-presets"
cmp -s "$work/factory" "$work/host-presets" || fail "the host build's presets are not the factory presets: $(diff "$work/factory" "$work/host-presets" | tr '\n' ' ')"
if cmp -s "$work/host-presets" "$work/target-presets"; then
    echo "ok: presets listed: $(paste -sd, "$work/target-presets")"
else
    fail "the presets listed differ: $(diff "$work/host-presets" "$work/target-presets" | tr '\n' ' ')"
fi

# name | options
cases=(
    "defaults|"
    "automation|--set 0 comb_time 0.05 --set 0 feedback 0.7 --set 0.4 comb_time 0.3 --set 0.7 variation 0.9 --set 1 feedback 1 --set 2 feedback 0.5 --set 2.5 dry_wet 0.4"
    "preset|--preset Long Hall"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name options <<<"$entry"
    if [ "$name" = preset ]; then args=(--preset "${options#--preset }"); else read -r -a args <<<"$options"; fi
    "$host_program" "$host_bundle" "$uri" render "$work/host-$name.raw" ${args[@]+"${args[@]}"}
    "${emulator[@]}" "$program" "$bundle" "$uri" render "$work/target-$name.raw" ${args[@]+"${args[@]}"}
    if [ -z "$(tr -d '\0' <"$work/host-$name.raw" | head -c 1)" ]; then
        fail "$name: the host build renders silence"
    elif cmp "$work/host-$name.raw" "$work/target-$name.raw"; then
        echo "ok: $name ($(stat -c %s "$work/host-$name.raw") bytes)"
    else
        fail "$name: the renders differ"
    fi
done
# Automation and the preset reach the plug-in: each changes the sound.
for name in automation preset; do
    ! cmp -s "$work/host-defaults.raw" "$work/host-$name.raw" || fail "$name: the same output as at the defaults"
done
exit $failures
