# Shared by install.sh, package.sh and test.sh: set-up and configuration of a build
# directory. A script that needs the arm64 cross toolchain sets DEPS_OPTIONS=(--arm64)
# before sourcing this.
# shellcheck shell=bash
set -euo pipefail

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/brackwind/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Cache hits across build directories and clones: paths below these are hashed relative.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$REPO}"
export CCACHE_NOHASHDIR=1

step() { printf '\n== %s\n' "$*" >&2; }
fail() { printf 'error: %s\n' "$*" >&2; exit 1; }

# configure DIR [cmake options...]: configures once; later runs keep the cache.
configure() {
    local dir="$1"; shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$REPO" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" \
            || fail "configuring $dir failed (see the messages above)"
    else
        cmake "$dir" "$@" >/dev/null || fail "re-configuring $dir failed"
    fi
}

# configure_arm64 DIR [cmake options...]: the arm64 cross build (cmake/toolchains/).
configure_arm64() {
    local dir="$1"; shift
    configure "$dir" -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/toolchains/aarch64-linux-gnu.cmake" \
        -DBRACKWIND_JUCE_DIR="$JUCE_DIR" -DBRACKWIND_WERROR=ON "$@"
}

build() {
    local dir="$1"; shift
    cmake --build "$dir" --parallel "$JOBS" "$@" || fail "the build in $dir failed (see the first error above)"
}

step "Debian packages"
bash "$REPO/scripts/install-deps.sh" ${DEPS_OPTIONS[@]+"${DEPS_OPTIONS[@]}"} || fail "the Debian packages could not be installed"
step "JUCE"
JUCE_DIR="$(bash "$REPO/scripts/fetch-juce.sh")" || fail "JUCE could not be fetched"
echo "$JUCE_DIR" >&2
