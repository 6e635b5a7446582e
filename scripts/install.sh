#!/usr/bin/env bash
# Builds Brackwind in Release, installs the VST3 and LV2 bundles where Linux hosts
# look for them and the Standalone app in ~/.local/bin, then renders a demo through
# the installed VST3 with brackwind-render.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BUILD="$REPO/build/release"
step "Building the plug-in"
configure "$BUILD" -DBRACKWIND_JUCE_DIR="$JUCE_DIR" -DBRACKWIND_WERROR=ON
build "$BUILD" --target Brackwind_VST3 Brackwind_LV2 Brackwind_Standalone brackwind-render

artefacts="$BUILD/plugin/Brackwind_artefacts/Release"
step "Installing"
install_dir() { # SRC DEST: replaces DEST with a copy of SRC
    rm -rf "$2.new" && mkdir -p "$(dirname "$2")" && cp -r "$1" "$2.new" && rm -rf "$2" && mv "$2.new" "$2"
}
install_dir "$artefacts/VST3/Brackwind.vst3" "$HOME/.vst3/Brackwind.vst3"
install_dir "$artefacts/LV2/Brackwind.lv2" "$HOME/.lv2/Brackwind.lv2"
mkdir -p "$HOME/.local/bin"
install -m 755 "$artefacts/Standalone/Brackwind" "$HOME/.local/bin/Brackwind"
echo "VST3:       $HOME/.vst3/Brackwind.vst3"
echo "LV2:        $HOME/.lv2/Brackwind.lv2"
echo "Standalone: $HOME/.local/bin/Brackwind"

step "Rendering the demo through the installed plug-in"
demo="$BUILD/brackwind-demo.wav"
"$BUILD/tools/render/brackwind-render" "$demo" --plugin "$HOME/.vst3/Brackwind.vst3" \
    --dry-wet 0.6 --comb-time 0.25 --variation 0.4 --feedback 0.85 --tail 4 >/dev/null \
    || fail "the demo render failed (see the message above)"
echo "Demo:       $demo"
