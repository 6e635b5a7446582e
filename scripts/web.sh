#!/usr/bin/env bash
# Builds the web page (the engine compiled to WebAssembly, the page's files, the
# presets) into build/web/ and serves it on 127.0.0.1 at a free port until Ctrl-C.
#   bash scripts/web.sh                    build and serve
#   bash scripts/web.sh --build-only [DIR] build only (into DIR, default build/web)
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

serve=1
if [ "${1:-}" = "--build-only" ]; then
    serve=0
    shift
fi
OUT="${1:-$REPO/build/web}"

if ! command -v em++ >/dev/null || ! command -v node >/dev/null; then
    bash "$REPO/scripts/install-deps.sh" || { echo "error: emscripten and Node are needed (scripts/install-deps.sh)" >&2; exit 1; }
fi

mkdir -p "$OUT"
bash "$REPO/web/build-engine.sh" "$OUT"
# Copied only when changed, so a second run touches nothing.
for f in "$REPO"/web/page/* "$REPO/resources/logo.svg"; do
    cmp -s "$f" "$OUT/$(basename "$f")" || cp "$f" "$OUT/"
done
presets="$OUT/presets.js"
if [ ! -f "$presets" ] || [ "$REPO/resources/presets/factory-presets.txt" -nt "$presets" ] \
    || [ "$REPO/web/tools/make-presets.mjs" -nt "$presets" ]; then
    node "$REPO/web/tools/make-presets.mjs" "$REPO/resources/presets/factory-presets.txt" "$presets"
fi

[ "$serve" -eq 1 ] || exit 0

echo "web: page weight $(du -cb "$OUT"/*.{html,css,js,wasm,svg} | tail -1 | cut -f1) bytes" >&2
node "$REPO/web/tools/serve.mjs" "$OUT" "${PORT:-0}" &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
wait "$server"
