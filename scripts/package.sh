#!/usr/bin/env bash
# Builds Brackwind in Release and makes the Debian package
# build/brackwind_<version>_amd64.deb, then checks it with lintian.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

BUILD="$REPO/build/release"
VERSION="$(head -n1 "$REPO/VERSION")"
DEB="$REPO/build/brackwind_${VERSION}_amd64.deb"

step "Building"
configure "$BUILD" -DBRACKWIND_JUCE_DIR="$JUCE_DIR" -DBRACKWIND_WERROR=ON
build "$BUILD" --target Brackwind_VST3 Brackwind_LV2 Brackwind_Standalone brackwind-render brackwind_factory_presets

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
