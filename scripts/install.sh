#!/usr/bin/env bash
# Builds Brackwind in Release and installs it for the current user (see
# install-files.sh for what goes where), then renders a demo through the installed
# VST3 with the installed brackwind-render. scripts/uninstall.sh removes it again.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BUILD="$REPO/build/release"
step "Building the plug-in"
configure "$BUILD" -DBRACKWIND_JUCE_DIR="$JUCE_DIR" -DBRACKWIND_WERROR=ON
build "$BUILD" --target Brackwind_VST3 Brackwind_LV2 Brackwind_CLAP Brackwind_Standalone brackwind-render brackwind_factory_presets

step "Installing"
bash "$REPO/scripts/install-files.sh" "$BUILD" || fail "installing failed (see the message above)"

step "Rendering the demo through the installed plug-in"
demo="$BUILD/brackwind-demo.wav"
"$HOME/.local/bin/brackwind-render" "$demo" --plugin "$HOME/.vst3/Brackwind.vst3" \
    --dry-wet 0.6 --comb-time 0.25 --variation 0.4 --feedback 0.85 --tail 4 >/dev/null \
    || fail "the demo render failed (see the message above)"
echo "Demo:       $demo"
case ":$PATH:" in
    *":$HOME/.local/bin:"*) ;;
    *) echo "note: $HOME/.local/bin is not on your PATH; add it to run brackwind-render by name" ;;
esac
