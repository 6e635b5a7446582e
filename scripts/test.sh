#!/usr/bin/env bash
# Builds everything and runs every test: the Release build (DSP, in-process, through
# the VST3 host, and the fuzz inputs replayed through the built VST3 and LV2 binaries,
# natively and under valgrind), the real-time checks (RealtimeSanitizer hosts on the
# Release binaries, clang 22), the arm64 cross build with its tests under qemu-user
# (with --arm64, or when build/arm64 is there), the sanitizer build (DSP and in-process
# tests) and the ThreadSanitizer build (the concurrency stress test only).
#   test.sh [--arm64]
REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ARM64="$REPO/build/arm64"
arm64=false
case "${1:-}" in
    --arm64) arm64=true ;;
    "") [ -f "$ARM64/build.ninja" ] && arm64=true ;;
    *) echo "usage: test.sh [--arm64]" >&2; exit 2 ;;
esac
$arm64 && DEPS_OPTIONS=(--arm64)
source "$REPO/scripts/common.sh"

step "Formatting"
mapfile -t sources < <(cd "$REPO" && git ls-files '*.cpp' '*.h' 2>/dev/null || true)
if [ ${#sources[@]} -gt 0 ]; then
    (cd "$REPO" && clang-format --dry-run --Werror "${sources[@]}") || fail "some files are not clang-formatted (run clang-format -i on them)"
fi

RELEASE="$REPO/build/release"
step "Release build"
configure "$RELEASE" -DBRACKWIND_JUCE_DIR="$JUCE_DIR" -DBRACKWIND_WERROR=ON
build "$RELEASE"

step "Release tests"
(cd "$RELEASE" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 300 -j "$JOBS") \
    || fail "tests failed in the Release build"

if $arm64; then
    step "arm64 cross build"
    configure_arm64 "$ARM64" -DBRACKWIND_HOST_BUILD_DIR="$RELEASE"
    build "$ARM64"

    step "arm64 tests under qemu-user"
    # The DSP tests, the renders and presets against the Release build's, the package.
    (cd "$ARM64" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600 -j "$JOBS") \
        || fail "tests failed in the arm64 build"
fi

RTSAN="$REPO/build/rtsan"
step "Real-time checks (RealtimeSanitizer, clang 22)"
# Hosts built with -fsanitize=realtime run the Release build's VST3, CLAP, LV2 and Standalone
# code unchanged; the engine is compiled with clang's nonblocking check.
CC=clang-22 CXX=clang++-22 configure "$RTSAN" -DBRACKWIND_RTSAN=ON -DBRACKWIND_JUCE_DIR="$JUCE_DIR" \
    -DBRACKWIND_RELEASE_DIR="$RELEASE" -DBRACKWIND_WERROR=ON
build "$RTSAN"
(cd "$RTSAN" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 300 -j "$JOBS" -L realtime) \
    || fail "the real-time checks failed"

SANITIZE="$REPO/build/asan"
step "Sanitizer build (AddressSanitizer + UndefinedBehaviorSanitizer)"
configure "$SANITIZE" -DBRACKWIND_JUCE_DIR="$JUCE_DIR" -DBRACKWIND_SANITIZE=ON -DBRACKWIND_WERROR=ON
build "$SANITIZE"

step "Sanitizer tests"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd "$SANITIZE" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600 -j "$JOBS") \
    || fail "tests failed in the sanitizer build"

TSAN="$REPO/build/tsan"
step "ThreadSanitizer build (the concurrency stress test)"
configure "$TSAN" -DBRACKWIND_JUCE_DIR="$JUCE_DIR" -DBRACKWIND_TSAN=ON -DBRACKWIND_WERROR=ON
build "$TSAN" --target brackwind_concurrency_tests

step "ThreadSanitizer test"
# Races inside the framework that are known are listed, with their stacks, in the
# suppression file; any other report fails the test.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$REPO/tests/concurrency/tsan.supp"
(cd "$TSAN" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 300 -L concurrency) \
    || fail "the concurrency stress test failed under ThreadSanitizer"

echo "all tests passed"
