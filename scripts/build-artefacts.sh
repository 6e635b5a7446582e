# Sourced by install-files.sh and make-deb.sh: what a Release build in $BUILD produced,
# checked to be there. Sets artefacts, render and preset_files, and for the build's
# architecture (the folder its VST3 bundle holds the binary in) deb_arch (Debian's name),
# gnu_type (the toolchain's prefix) and run_built (empty, or the qemu-user command that
# runs the build's programs here); $1 names the caller in the error message.
# shellcheck shell=bash
artefacts="$BUILD/plugin/Brackwind_artefacts/Release"
render="$BUILD/tools/render/brackwind-render"
for f in "$artefacts/VST3/Brackwind.vst3" "$artefacts/LV2/Brackwind.lv2/presets.ttl" "$artefacts/CLAP/Brackwind.clap" \
    "$artefacts/Standalone/Brackwind" "$render"; do
    [ -e "$f" ] || { echo "$1: $f is missing: build first" >&2; exit 1; }
done
shopt -s nullglob
preset_files=("$BUILD/presets/vst3"/*.vstpreset)
[ ${#preset_files[@]} -gt 0 ] || { echo "$1: no factory presets in $BUILD/presets/vst3: build first" >&2; exit 1; }

case "$(basename "$(find "$artefacts/VST3/Brackwind.vst3/Contents" -mindepth 1 -maxdepth 1 -name '*-linux' | head -n 1)")" in
    x86_64-linux) deb_arch=amd64 gnu_type=x86_64-linux-gnu ;;
    aarch64-linux) deb_arch=arm64 gnu_type=aarch64-linux-gnu ;;
    *) echo "$1: $artefacts/VST3/Brackwind.vst3 holds no binary for a known architecture" >&2; exit 1 ;;
esac
run_built=()
if [ "$deb_arch" != "$(dpkg --print-architecture)" ]; then
    run_built=("qemu-${gnu_type%%-*}")
fi
