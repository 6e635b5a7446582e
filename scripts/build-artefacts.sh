# Sourced by install-files.sh and make-deb.sh: what a Release build in $BUILD produced,
# checked to be there. Sets artefacts, render and preset_files; $1 names the caller
# in the error message.
# shellcheck shell=bash
artefacts="$BUILD/plugin/Brackwind_artefacts/Release"
render="$BUILD/tools/render/brackwind-render"
for f in "$artefacts/VST3/Brackwind.vst3" "$artefacts/LV2/Brackwind.lv2/presets.ttl" \
    "$artefacts/Standalone/Brackwind" "$render"; do
    [ -e "$f" ] || { echo "$1: $f is missing: build first" >&2; exit 1; }
done
shopt -s nullglob
preset_files=("$BUILD/presets/vst3"/*.vstpreset)
[ ${#preset_files[@]} -gt 0 ] || { echo "$1: no factory presets in $BUILD/presets/vst3: build first" >&2; exit 1; }
