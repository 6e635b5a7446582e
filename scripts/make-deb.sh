#!/usr/bin/env bash
# make-deb.sh BUILD_DIR OUT.deb: makes the Debian package from what a Release build
# in BUILD_DIR produced, without building anything (package.sh builds first), for the
# architecture it was built for (amd64, or arm64 from the cross build).
# BRACKWIND_DEB_COMPRESSION: dpkg-deb's compressor (default xz; the tests use gzip).
set -euo pipefail

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:?usage: make-deb.sh BUILD_DIR OUT.deb}" && pwd)"
OUT="${2:?usage: make-deb.sh BUILD_DIR OUT.deb}"
VERSION="$(head -n1 "$REPO/VERSION")"

source "$REPO/scripts/build-artefacts.sh" make-deb

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
doc="$root/usr/share/doc/brackwind"
mkdir -p "$root/DEBIAN" "$root/usr/bin" "$root/usr/lib/vst3" "$root/usr/lib/lv2" "$root/usr/lib/clap" \
    "$root/usr/share/applications" "$root/usr/share/icons/hicolor/scalable/apps" \
    "$root/usr/share/man/man1" "$root/usr/share/vst3/presets/zil/Brackwind" "$doc"

cp -r "$artefacts/VST3/Brackwind.vst3" "$root/usr/lib/vst3/"
cp -r "$artefacts/LV2/Brackwind.lv2" "$root/usr/lib/lv2/"
install -m 644 "$artefacts/CLAP/Brackwind.clap" "$root/usr/lib/clap/"
install -m 755 "$artefacts/Standalone/Brackwind" "$root/usr/bin/brackwind"
install -m 755 "$render" "$root/usr/bin/brackwind-render"
for preset in "${preset_files[@]}"; do
    install -m 644 "$preset" "$root/usr/share/vst3/presets/zil/Brackwind/"
done
sed "s|@EXEC@|brackwind|" "$REPO/resources/packaging/brackwind.desktop.in" >"$root/usr/share/applications/brackwind.desktop"
install -m 644 "$REPO/resources/logo.svg" "$root/usr/share/icons/hicolor/scalable/apps/brackwind.svg"
install -m 644 "$REPO/resources/packaging/copyright" "$doc/copyright"
gzip -9n <"$REPO/resources/packaging/changelog" >"$doc/changelog.gz"

# Binaries stripped of debugging symbols; plug-in libraries are not executable.
binaries=("$root/usr/bin/brackwind" "$root/usr/bin/brackwind-render")
libraries=("$root"/usr/lib/vst3/Brackwind.vst3/Contents/*/Brackwind.so "$root"/usr/lib/lv2/Brackwind.lv2/*.so
    "$root/usr/lib/clap/Brackwind.clap")
"$gnu_type-strip" --strip-unneeded --remove-section=.comment --remove-section=.note "${binaries[@]}" "${libraries[@]}"

# Man pages: brackwind-render's from the packaged program's --help (outside the build
# tree it names no build folder), under qemu-user for another architecture; the
# Standalone's is written by hand (it is a GUI app without options). The help names
# this machine's home, which means nothing on the user's: a wrapper of the same name
# puts ~ in its place.
mkdir -p "$work/help"
cat >"$work/help/brackwind-render" <<WRAPPER
#!/bin/sh
${run_built[*]} "$root/usr/bin/brackwind-render" "\$@" | sed -e "s|$HOME|~|g"
WRAPPER
chmod +x "$work/help/brackwind-render"
help2man --no-info --version-string="$VERSION" \
    --name="render audio files through the Brackwind reverb plug-in" "$work/help/brackwind-render" \
    | gzip -9n >"$root/usr/share/man/man1/brackwind-render.1.gz"
gzip -9n <"$REPO/resources/packaging/brackwind.1" >"$root/usr/share/man/man1/brackwind.1.gz"
find "$root" -type d -exec chmod 755 {} +
find "$root/usr/share" "$root/usr/lib" -type f -exec chmod 644 {} +

# Depends: the shared libraries the binaries link, as dpkg-shlibdeps finds them.
mkdir -p "$work/src/debian"
printf 'Source: brackwind\n\nPackage: brackwind\nArchitecture: %s\n' "$deb_arch" >"$work/src/debian/control"
depends="$(cd "$work/src" && DEB_HOST_ARCH="$deb_arch" dpkg-shlibdeps -O "${binaries[@]/#/-e}" "${libraries[@]/#/-e}" \
    | sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || { echo "make-deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

installed_size="$(du -sk --exclude=DEBIAN "$root" | cut -f1)"
sed -e "s|@VERSION@|$VERSION|" -e "s|@ARCH@|$deb_arch|" -e "s|@INSTALLED_SIZE@|$installed_size|" -e "s|@DEPENDS@|$depends|" \
    "$REPO/resources/packaging/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$(dirname "$OUT")"
dpkg-deb --root-owner-group -Z"${BRACKWIND_DEB_COMPRESSION:-xz}" --build "$root" "$OUT" >/dev/null
echo "$OUT"
