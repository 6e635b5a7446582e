#!/usr/bin/env bash
# The Debian package made from this build, for the architecture it was built for
# (amd64, or arm64 from the cross build, whose programs run under qemu-user): control
# fields, contents, stripped binaries of that architecture that name no build folder,
# documentation; the extracted plug-in, renderer and presets work together; lintian
# reports no errors, and for a hardened build no hardening tag.
#   debian_package.sh REPO BUILD_DIR [hardened|plain]
set -euo pipefail
repo="$1"; build="$2"; hardening="${3:-plain}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() { if ! eval "$1"; then echo "FAIL: $2"; failures=$((failures + 1)); fi; }

BUILD="$build"
source "$repo/scripts/build-artefacts.sh" debian_package
version="$(head -n1 "$repo/VERSION")"
deb="$work/brackwind_${version}_${deb_arch}.deb"
BRACKWIND_DEB_COMPRESSION=gzip bash "$repo/scripts/make-deb.sh" "$build" "$deb" >/dev/null

field() { dpkg-deb -f "$deb" "$1"; }
check '[ "$(field Package)" = brackwind ]' "Package"
check '[ "$(field Version)" = "$version" ]' "Version"
check '[ "$(field Architecture)" = "$deb_arch" ]' "Architecture $deb_arch"
check '[ "$(field Section)" = sound ]' "Section"
check '[[ "$(field Depends)" == *libc6* && "$(field Depends)" == *libasound2* ]]' \
    "Depends from dpkg-shlibdeps (libc6, libasound2): $(field Depends)"
check '[ "$(field Description | wc -l)" -ge 5 ]' "a real Description"

contents="$(dpkg-deb -c "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }')"
has() { grep -qxF "$1" <<<"$contents"; }
vst3_binary="usr/lib/vst3/Brackwind.vst3/Contents/${gnu_type%%-*}-linux/Brackwind.so"
for path in "./$vst3_binary" \
    ./usr/lib/lv2/Brackwind.lv2/manifest.ttl ./usr/lib/lv2/Brackwind.lv2/presets.ttl \
    ./usr/lib/lv2/Brackwind.lv2/libBrackwind.so ./usr/lib/clap/Brackwind.clap ./usr/bin/brackwind ./usr/bin/brackwind-render \
    ./usr/share/applications/brackwind.desktop ./usr/share/icons/hicolor/scalable/apps/brackwind.svg \
    ./usr/share/man/man1/brackwind.1.gz ./usr/share/man/man1/brackwind-render.1.gz \
    ./usr/share/doc/brackwind/copyright ./usr/share/doc/brackwind/changelog.gz; do
    check 'has "$path"' "the package holds $path"
done
while IFS= read -r preset; do
    check 'has "./usr/share/vst3/presets/zil/Brackwind/$(basename "$preset")"' "the package holds $(basename "$preset")"
done < <(find "$build/presets/vst3" -name '*.vstpreset')
check '! grep -q "^\./usr/bin/Brackwind$" <<<"$contents"' "no upper-case command"

root="$work/root"
dpkg-deb -x "$deb" "$root"
case "$deb_arch" in amd64) machine="X86-64" ;; arm64) machine="AArch64" ;; esac
for binary in "$root/usr/bin/brackwind" "$root/usr/bin/brackwind-render" \
    "$root/$vst3_binary" "$root/usr/lib/lv2/Brackwind.lv2/libBrackwind.so" "$root/usr/lib/clap/Brackwind.clap"; do
    check '! readelf -S "$binary" | grep -qE "\.(symtab|debug_info)"' "$(basename "$binary") is stripped"
    check 'readelf -h "$binary" | grep -qE "Machine: .*$machine"' "$(basename "$binary") is built for $deb_arch"
    check '! grep -qaF "$build" "$binary"' "$(basename "$binary") names no build folder"
done
check '! "${run_built[@]}" "$root/usr/bin/brackwind-render" --help | grep -qF "$build"' "brackwind-render --help names no build folder"
man_text() { zcat "$root/usr/share/man/man1/$1.gz" | sed 's/\\-/-/g'; }
check 'man_text brackwind-render.1 | grep -q -- "--preset"' "brackwind-render.1 documents --preset"
check 'man_text brackwind-render.1 | grep -q "^\.SH SYNOPSIS"' "brackwind-render.1 has a synopsis"
check '! man_text brackwind-render.1 | grep -qE "$build|$HOME"' "brackwind-render.1 names no build or home folder"
check 'zcat "$root/usr/share/man/man1/brackwind.1.gz" | grep -q "^\.SH NAME"' "brackwind.1"
check 'zcat "$root/usr/share/man/man1/brackwind.1.gz" | grep -qF "/usr/lib/clap/Brackwind.clap"' "brackwind.1 names the CLAP"
check 'readelf --dyn-syms -W "$root/usr/lib/clap/Brackwind.clap" | grep -w clap_entry >/dev/null' "Brackwind.clap exports clap_entry"
check 'zcat "$root/usr/share/doc/brackwind/changelog.gz" | head -n1 | grep -q "^brackwind ($version)"' "changelog"
check 'head -n1 "$root/usr/share/doc/brackwind/copyright" | grep -q "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"' \
    "machine-readable copyright"
check 'grep -q "^License: AGPL-3" "$root/usr/share/doc/brackwind/copyright"' "the copyright states the AGPL"
check 'grep -qx "Exec=brackwind" "$root/usr/share/applications/brackwind.desktop"' "the desktop entry runs brackwind"

# The extracted renderer loads the extracted VST3 bundle through JUCE's VST3 hosting
# and restores an extracted preset: the state it then saves is the preset's 'Comp'
# chunk (which the preset writer puts first, at offset 48), byte for byte.
preset="$root/usr/share/vst3/presets/zil/Brackwind/Long Hall.vstpreset"
HOME="$work" "${run_built[@]}" "$root/usr/bin/brackwind-render" "$work/out.wav" --tail 0 \
    --plugin "$root/usr/lib/vst3/Brackwind.vst3" --preset "$preset" --save-state "$work/state" >/dev/null
size="$(stat -c %s "$work/state")"
check 'cmp -s "$work/state" <(tail -c +49 "$preset" | head -c "$size")' \
    "the extracted plug-in restores the extracted Long Hall preset"

if command -v lintian >/dev/null; then
    if ! lintian --fail-on error --display-info "$deb" >"$work/lintian" 2>&1; then
        echo "FAIL: lintian reports errors"; failures=$((failures + 1))
    fi
    if [ "$hardening" = hardened ]; then
        check '! grep -q "hardening-" "$work/lintian"' "lintian finds the hardened build's binaries hardened"
    fi
    cat "$work/lintian"
else
    echo "lintian is not installed: not run"
fi

[ $failures -eq 0 ] && echo "debian package ok"
exit $failures
