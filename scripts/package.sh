#!/usr/bin/env bash
# package.sh [--arch amd64|arm64]: builds Brackwind in Release and makes the Debian
# package build/brackwind_<version>_<arch>.deb, then checks it with lintian.
# amd64 (the default) builds in build/release; arm64 cross-builds in build/arm64 with
# Debian's cross toolchain, running the build's arm64 helpers under qemu-user
# (scripts/install-deps.sh --arm64 installs both).
arch=amd64
while [ $# -gt 0 ]; do
    case "$1" in
        --arch) arch="${2:-}"; shift $(($# > 1 ? 2 : 1)) ;;
        --arch=*) arch="${1#--arch=}"; shift ;;
        *) echo "usage: package.sh [--arch amd64|arm64]" >&2; exit 2 ;;
    esac
done
case "$arch" in
    amd64) ;;
    arm64) DEPS_OPTIONS=(--arm64) ;;
    *) echo "package.sh: no build for architecture '$arch' (amd64 or arm64)" >&2; exit 2 ;;
esac
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

VERSION="$(head -n1 "$REPO/VERSION")"
DEB="$REPO/build/brackwind_${VERSION}_${arch}.deb"

step "Building ($arch)"
if [ "$arch" = arm64 ]; then
    BUILD="$REPO/build/arm64"
    configure_arm64 "$BUILD"
else
    BUILD="$REPO/build/release"
    configure "$BUILD" -DBRACKWIND_JUCE_DIR="$JUCE_DIR" -DBRACKWIND_WERROR=ON
fi
build "$BUILD" --target Brackwind_VST3 Brackwind_LV2 Brackwind_CLAP Brackwind_Standalone brackwind-render brackwind_factory_presets

step "Packaging"
bash "$REPO/scripts/make-deb.sh" "$BUILD" "$DEB" || fail "making the package failed (see above)"
dpkg-deb --info "$DEB" | sed -n '/Package:/,$p'

step "lintian"
if command -v lintian >/dev/null; then
    lintian --info "$DEB" || fail "lintian reports errors"
    echo "lintian: no errors"
else
    echo "lintian is not installed: skipped" >&2
fi
echo "Package: $DEB"
