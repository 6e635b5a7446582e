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

step "The web page"
bash "$REPO/scripts/web.sh" --build-only "$REPO/build/web"
SERVER_LOG="$(mktemp)"
node "$REPO/web/tools/serve.mjs" "$REPO/build/web" 0 >"$SERVER_LOG" &
server=$!
trap 'kill "$server" 2>/dev/null; rm -rf "$SERVER_LOG" "${PROFILE:-}"' EXIT
for _ in $(seq 50); do [ -s "$SERVER_LOG" ] && break; sleep 0.1; done
PROFILE="$(mktemp -d)"
# The Tape Glide setting; the time budget lets the page load and draw its overlay.
chromium --headless --no-sandbox --disable-gpu --disable-background-networking --disable-component-update \
    --disable-sync --no-first-run --user-data-dir="$PROFILE" --hide-scrollbars --window-size=860,610 \
    --virtual-time-budget=4000 --screenshot="$REPO/docs/web-page.png" \
    "$(head -1 "$SERVER_LOG")#dry_wet=0.5&comb_time=0.25&variation=0.5&feedback=0.35" 2>/dev/null
ls "$REPO/docs/web-page.png"
