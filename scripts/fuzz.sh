#!/usr/bin/env bash
# Builds a libFuzzer target with clang (AddressSanitizer, UBSan) and runs it for
# SECONDS (default 300), starting from the checked-in seed corpus.
#   state      (default) bytes to the processor's setStateInformation
#   component  bytes to the VST3 component's setState in the built bundle, through
#              the framework's VST3 wrapper (trailer included), as a host restores a project;
#              the first byte shapes the host's stream (pieces per call, ISizeableStream)
#   lv2        a state property restored through the LV2 state interface of the built
#              LV2 binary, through the framework's LV2 wrapper, as a host reopens a
#              session or loads a preset
#   clap       bytes to the built Brackwind.clap's state extension, as a CLAP host loads
#              a project, through a stream whose piece size the first byte chooses
#   clap_preset  bytes as a .vstpreset file in the user's preset folder: the metadata a
#              CLAP host's preset crawl reads from it, then preset-load.from_location
# Usage: scripts/fuzz.sh [SECONDS] [state|component|lv2|clap|clap_preset]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
seconds="${1:-300}"
target="${2:-state}"
case "$target" in
    state) inputs=("$REPO/tests/fuzz/corpus/state" "$REPO/tests/fuzz/regressions/state") ;;
    # the unshaped component inputs seed it too: their first byte is read as a shape
    component) inputs=("$REPO/tests/fuzz/corpus/component-shaped" "$REPO/tests/fuzz/regressions/component-shaped"
                       "$REPO/tests/fuzz/corpus/component" "$REPO/tests/fuzz/regressions/component"
                       "$REPO/tests/fuzz/corpus/state" "$REPO/tests/fuzz/regressions/state") ;;
    lv2) inputs=("$REPO/tests/fuzz/corpus/lv2" "$REPO/tests/fuzz/regressions/lv2") ;;
    # the CLAP loads VST3 component states too: the component target's inputs seed it
    clap) inputs=("$REPO/tests/fuzz/corpus/clap" "$REPO/tests/fuzz/corpus/component-shaped"
                  "$REPO/tests/fuzz/regressions/component-shaped") ;;
    # the factory presets' files seed it; the fuzzer makes its own damaged ones
    clap_preset) inputs=("$REPO/tests/fuzz/corpus/clap-preset") ;;
    *) fail "unknown fuzz target '$target' (state, component, lv2, clap or clap_preset)" ;;
esac

BUILD="$REPO/build/fuzz"
step "Fuzz build (clang)"
command -v clang++ >/dev/null || fail "clang is missing (apt-get install clang libclang-rt-14-dev)"
CC=clang CXX=clang++ configure "$BUILD" -DBRACKWIND_JUCE_DIR="$JUCE_DIR" -DBRACKWIND_FUZZ=ON
build "$BUILD" --target "brackwind_${target}_fuzzer"

# New inputs go to the build directory; the checked-in seed corpus and the inputs
# that once failed are read as well. An input that fails is written to the build
# directory: add it to tests/fuzz/regressions/<target>/ (component: component-shaped/;
# clap: corpus/clap/; clap_preset: corpus/clap-preset/) so that the tests replay it.
corpus="$BUILD/$target-corpus"
mkdir -p "$corpus"
step "Fuzzing $target for $seconds s"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"  # the harness keeps its processors to the end
"$BUILD/tests/fuzz/brackwind_${target}_fuzzer" -max_total_time="$seconds" -timeout=5 -artifact_prefix="$BUILD/$target-" \
    -print_final_stats=1 -dict="$REPO/tests/fuzz/state.dict" "$corpus" "${inputs[@]}"
