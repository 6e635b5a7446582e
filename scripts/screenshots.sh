#!/usr/bin/env bash
# Writes screenshots of the editor, drawn by the plug-in's own editor code, at a few
# parameter settings into docs/.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BUILD="$REPO/build/release"
step "Building the screenshot tool"
configure "$BUILD" -DBRACKWIND_JUCE_DIR="$JUCE_DIR" -DBRACKWIND_WERROR=ON
build "$BUILD" --target brackwind_screenshots
"$BUILD/tools/screenshots/brackwind_screenshots" "$REPO/docs"
ls "$REPO"/docs/*.png
