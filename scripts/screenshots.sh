#!/usr/bin/env bash
# Writes screenshots of the editor, drawn by the plug-in's own editor code, at a few
# parameter settings into docs/, and the editor as the tests' CLAP host shows it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BUILD="$REPO/build/release"
step "Building the screenshot tool"
configure "$BUILD" -DBRACKWIND_JUCE_DIR="$JUCE_DIR" -DBRACKWIND_WERROR=ON
build "$BUILD" --target brackwind_screenshots
"$BUILD/tools/screenshots/brackwind_screenshots" "$REPO/docs"
ls "$REPO"/docs/*.png

step "The editor in a CLAP host's window"
build "$BUILD" --target brackwind_clap_gui_tests
PPM="$(mktemp)"
BRACKWIND_CLAP_EDITOR_PPM="$PPM" xvfb-run -a -s "-screen 0 1280x1024x24" "$BUILD/tests/clap/brackwind_clap_gui_tests" \
    --gtest_filter='*ShowsTheVst3EditorsPixelsInTheSameState/TimerAndFdSupport' >/dev/null
# PPM to PNG: the PNG format's chunks around the rows, each with filter byte 0.
python3 - "$PPM" "$REPO/docs/clap-editor.png" <<'PY'
import struct, sys, zlib
magic, size, depth, pixels = open(sys.argv[1], "rb").read().split(b"\n", 3)
width, height = map(int, size.split())
rows = b"".join(b"\0" + pixels[y * width * 3:(y + 1) * width * 3] for y in range(height))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
open(sys.argv[2], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
                              + chunk(b"IEND", b""))
PY
rm -f "$PPM"
ls "$REPO/docs/clap-editor.png"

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
