#!/usr/bin/env bash
# Compiles dsp/ and the engine's C interface (web/engine/) to WebAssembly:
# OUT_DIR/brackwind-engine.js (an ES module) and OUT_DIR/brackwind-engine.wasm.
# Skipped when the sources and flags are unchanged since the last build.
set -euo pipefail
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${1:?usage: build-engine.sh OUT_DIR}"
mkdir -p "$OUT"

command -v em++ >/dev/null || { echo "error: em++ (emscripten) not found: run scripts/install-deps.sh" >&2; exit 1; }
# Debian's emscripten runs its JavaScript optimiser with the system's Node modules.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

sources=("$REPO"/dsp/*.cpp "$REPO"/web/engine/*.cpp "$REPO"/tools/demo/PlainDemoSignal.cpp)
# The same floating point as the native build: no contraction into fused multiply-adds,
# no fast-math. 128-bit SIMD only where the compiler vectorises the same IEEE operations.
flags=(-std=c++17 -O3 -ffp-contract=off -fno-fast-math -fno-exceptions -fno-rtti -msimd128 -mbulk-memory
    -I"$REPO/dsp" -I"$REPO/plugin" -I"$REPO/web/engine" -I"$REPO/tools/demo")
link=(-sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=BrackwindCore -sENVIRONMENT=web
    -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=16777216 -sMALLOC=emmalloc
    -sDYNAMIC_EXECUTION=0 -sASSERTIONS=0 -sSUPPORT_ERRNO=0 -sTEXTDECODER=0
    -sEXPORTED_FUNCTIONS=_malloc,_free -sEXPORTED_RUNTIME_METHODS=UTF8ToString
    --extern-post-js "$REPO/web/engine/engine-api.js")

stamp="$OUT/.engine-inputs"
digest="$( (em++ --version | head -1; printf '%s\n' "${flags[@]}" "${link[@]}";
    cat "${sources[@]}" "$REPO"/dsp/*.h "$REPO"/web/engine/*.h "$REPO"/tools/demo/PlainDemoSignal.h "$REPO"/web/engine/engine-api.js \
        "$REPO"/plugin/BlockRules.h "$REPO"/plugin/ParameterDefinitions.h) | sha256sum | cut -d' ' -f1)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$digest" ] && [ -f "$OUT/brackwind-engine.wasm" ]; then
    exit 0
fi
echo "web: compiling the engine to WebAssembly" >&2
em++ "${flags[@]}" "${sources[@]}" "${link[@]}" -o "$OUT/brackwind-engine.js"
echo "$digest" > "$stamp"
