#!/usr/bin/env bash
# install-files.sh BUILD_DIR: installs what a Release build in BUILD_DIR produced for
# the current user ($HOME), without building anything:
#   ~/.vst3/Brackwind.vst3, ~/.lv2/Brackwind.lv2 (with its factory presets), ~/.clap/Brackwind.clap,
#   ~/.vst3/presets/zil/Brackwind/*.vstpreset, ~/.local/bin/Brackwind (Standalone),
#   ~/.local/bin/brackwind-render, and a desktop entry with its icon in ~/.local/share.
# Every file written is listed, with its checksum, in the install manifest, from
# which uninstall.sh removes exactly these files. A second run replaces the first.
set -euo pipefail

REPO="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$(cd "${1:?usage: install-files.sh BUILD_DIR}" && pwd)"

MANIFEST="$HOME/.local/share/brackwind/installed-files"
VST3="$HOME/.vst3/Brackwind.vst3"
LV2="$HOME/.lv2/Brackwind.lv2"
CLAP="$HOME/.clap/Brackwind.clap"
PRESETS="$HOME/.vst3/presets/zil/Brackwind"
BIN="$HOME/.local/bin"
DESKTOP="$HOME/.local/share/applications/brackwind.desktop"
ICON="$HOME/.local/share/icons/hicolor/scalable/apps/brackwind.svg"

source "$REPO/scripts/build-artefacts.sh" install-files

# What an earlier install left goes first (unchanged files only), so that a preset
# renamed since then does not stay behind.
if [ -f "$MANIFEST" ]; then
    bash "$REPO/scripts/uninstall.sh" --quiet
fi

# Manifest lines: "F <sha256> <path>" a file, "D - <path>" a bundle, "C - <path>"
# a folder the install created, "K <sha256> <path>" a desktop cache it created.
entries=()
make_dir() { # DIR: creates it, noting each folder that did not exist
    local dir="$1" missing=()
    while [ ! -d "$dir" ]; do missing+=("$dir"); dir="$(dirname "$dir")"; done
    mkdir -p "$1"
    local m
    for m in "${missing[@]}"; do entries+=("C - $m"); done
}
install_dir() { # SRC DEST: replaces the bundle DEST with a copy of SRC
    make_dir "$(dirname "$2")"
    rm -rf "$2.new" && cp -r "$1" "$2.new" && rm -rf "$2" && mv "$2.new" "$2"
    entries+=("D - $2")
}
install_file() { # MODE SRC DEST
    make_dir "$(dirname "$3")"
    install -m "$1" "$2" "$3"
    entries+=("F $(sha256sum "$3" | cut -d' ' -f1) $3")
}

install_dir "$artefacts/VST3/Brackwind.vst3" "$VST3"
install_dir "$artefacts/LV2/Brackwind.lv2" "$LV2"
install_file 644 "$artefacts/CLAP/Brackwind.clap" "$CLAP"
for preset in "${preset_files[@]}"; do
    install_file 644 "$preset" "$PRESETS/$(basename "$preset")"
done
install_file 755 "$artefacts/Standalone/Brackwind" "$BIN/Brackwind"
install_file 755 "$render" "$BIN/brackwind-render"

# The desktop session's PATH may lack ~/.local/bin: the entry names the app by path.
desktop_tmp="$(mktemp)"
sed "s|@EXEC@|$BIN/Brackwind|" "$REPO/resources/packaging/brackwind.desktop.in" >"$desktop_tmp"
install_file 644 "$desktop_tmp" "$DESKTOP"
rm -f "$desktop_tmp"
install_file 644 "$REPO/resources/logo.svg" "$ICON"
# The desktop's MIME cache of the entries' folder: a cache this install creates is
# listed, so that the uninstall can remove it again; one that was there before is
# refreshed there.
if command -v update-desktop-database >/dev/null 2>&1; then
    cache="$(dirname "$DESKTOP")/mimeinfo.cache"
    had_cache=false
    [ -e "$cache" ] && had_cache=true
    update-desktop-database -q "$(dirname "$DESKTOP")" 2>/dev/null || true
    if ! $had_cache && [ -f "$cache" ]; then
        entries+=("K $(sha256sum "$cache" | cut -d' ' -f1) $cache")
    fi
fi

make_dir "$(dirname "$MANIFEST")"
printf '%s\n' "${entries[@]}" >"$MANIFEST"

echo "VST3:           $VST3"
echo "VST3 presets:   $PRESETS (${#preset_files[@]} factory presets)"
echo "LV2:            $LV2 (with its factory presets)"
echo "CLAP:           $CLAP"
echo "Standalone:     $BIN/Brackwind"
echo "Renderer:       $BIN/brackwind-render"
echo "Desktop entry:  $DESKTOP"
echo "Uninstall with: bash scripts/uninstall.sh"
