#!/usr/bin/env bash
# Builds the saved-state fuzzer with clang (libFuzzer, AddressSanitizer, UBSan) and
# runs it for SECONDS (default 300), starting from a real saved state.
# Usage: scripts/fuzz.sh [SECONDS]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds="${1:-300}"

BUILD="$REPO/build/fuzz"
step "Fuzz build (clang)"
command -v clang++ >/dev/null || fail "clang is missing (apt-get install clang libclang-rt-14-dev)"
CC=clang CXX=clang++ configure "$BUILD" -DBRACKWIND_JUCE_DIR="$JUCE_DIR" -DBRACKWIND_FUZZ=ON
build "$BUILD" --target brackwind_state_fuzzer

corpus="$BUILD/state-corpus"
mkdir -p "$corpus"
# A default blob to start from: magic, length, the XML text, the zero byte.
xml='<?xml version="1.0" encoding="UTF-8"?> <Parameters><PARAM id="comb_time" value="1.0"/><PARAM id="dry_wet" value="1.0"/><PARAM id="feedback" value="0.3"/><PARAM id="variation" value="0.1"/></Parameters>'
python3 - "$corpus/default" "$xml" <<'PY'
import struct, sys
text = sys.argv[2].encode()
open(sys.argv[1], "wb").write(struct.pack("<II", 0x21324356, len(text)) + text + b"\0")
PY
step "Fuzzing for $seconds s"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"  # the harness keeps its processor to the end
"$BUILD/tests/fuzz/brackwind_state_fuzzer" -max_total_time="$seconds" -timeout=5 -artifact_prefix="$BUILD/" -print_final_stats=1 -dict=<(printf '"<PARAM"\n"id="\n"value="\n"Parameters"\n"dry_wet"\n"comb_time"\n"variation"\n"feedback"\n"VC2!"\n"nan"\n"inf"\n') "$corpus"
