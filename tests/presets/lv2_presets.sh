#!/usr/bin/env bash
# The LV2 bundle's factory presets: lv2info (lilv) lists each under its label for the
# plug-in, and each, restored into the plug-in through lilv, sets its four values.
#   lv2_presets.sh BUNDLE_DIR PLUGIN_URI PRESET_SOURCE CHECK_PROGRAM
set -eu
bundle="$(cd "$1" && pwd)"; uri="$2"; source="$3"; check="$4"

info="$(LV2_PATH="$(dirname "$bundle")" lv2info "$uri")" || { echo "lv2info does not know <$uri>"; exit 1; }
status=0
while IFS='|' read -r name _; do
    name="$(echo "$name" | sed 's/^ *//; s/ *$//')"
    case "$name" in ''|'#'*) continue ;; esac
    if ! grep -qF "$name" <<<"$info"; then
        echo "lv2info lists no preset \"$name\""; status=1
    fi
done <"$source"
[ $status -eq 0 ] || { echo "$info" | sed -n '/Presets:/,$p'; exit 1; }

"$check" "$bundle" "$uri" "$source"
