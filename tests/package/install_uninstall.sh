#!/usr/bin/env bash
# install-files.sh and uninstall.sh against a temporary home: the install puts every
# part where it belongs, a second install changes nothing, the installed renderer
# finds the installed plug-in and presets, and the uninstall removes exactly what
# the install wrote: the user's own files (a preset of their own, a changed factory
# preset, folders that were there before) stay. The desktop's MIME cache, as
# update-desktop-database (desktop-file-utils) keeps it, is as before the install
# too: gone if the install created it, without Brackwind if it was there before.
#   install_uninstall.sh REPO BUILD_DIR
set -euo pipefail
repo="$1"; build="$2"
homes="$(mktemp -d)"
trap 'rm -rf "$homes"' EXIT
HOME="$homes/user"; export HOME
mkdir "$HOME"
failures=0
check() { if ! eval "$1"; then echo "FAIL: $2"; failures=$((failures + 1)); fi; }
listing() { (cd "$HOME" && find . -mindepth 1 | LC_ALL=C sort); }

# Every Debian desktop has it, and the install and uninstall take another path without it.
check 'command -v update-desktop-database >/dev/null' "update-desktop-database is installed (desktop-file-utils)"

presets="$HOME/.vst3/presets/zil/Brackwind"
apps="$HOME/.local/share/applications"
mkdir -p "$HOME/.local/bin" "$apps"
echo "[Desktop Entry]" >"$apps/other.desktop"
before="$(listing)"

bash "$repo/scripts/install-files.sh" "$build" >/dev/null
check '[ -f "$apps/mimeinfo.cache" ]' "the install wrote the desktop's MIME cache"
factory_count="$(find "$build/presets/vst3" -name '*.vstpreset' | wc -l)"
check '[ -f "$HOME/.vst3/Brackwind.vst3/Contents/x86_64-linux/Brackwind.so" ]' "VST3 bundle"
check '[ -f "$HOME/.lv2/Brackwind.lv2/presets.ttl" ] && grep -q "presets#Preset" "$HOME/.lv2/Brackwind.lv2/manifest.ttl"' \
    "LV2 bundle with its presets"
check 'cmp -s "$build/plugin/Brackwind_artefacts/Release/CLAP/Brackwind.clap" "$HOME/.clap/Brackwind.clap"' "CLAP module"
check '[ "$(find "$presets" -name "*.vstpreset" | wc -l)" -eq "$factory_count" ] && [ "$factory_count" -ge 8 ]' \
    "the $factory_count factory presets in $presets"
check '[ -x "$HOME/.local/bin/Brackwind" ] && [ -x "$HOME/.local/bin/brackwind-render" ]' "the two commands"
desktop="$HOME/.local/share/applications/brackwind.desktop"
check 'grep -qx "Exec=$HOME/.local/bin/Brackwind" "$desktop" && grep -qx "Icon=brackwind" "$desktop"' "desktop entry"
if command -v desktop-file-validate >/dev/null; then check 'desktop-file-validate "$desktop"' "valid desktop entry"; fi
check 'cmp -s "$repo/resources/logo.svg" "$HOME/.local/share/icons/hicolor/scalable/apps/brackwind.svg"' "icon"
installed="$(listing)"

# Idempotent: a second run leaves the same files.
bash "$repo/scripts/install-files.sh" "$build" >/dev/null
check '[ "$(listing)" = "$installed" ]' "a second install changes the installed files"

# The installed renderer, with the installed plug-in (its default) and a preset by name.
check '"$HOME/.local/bin/brackwind-render" "$HOME/out.wav" --preset "long hall" --tail 0 >/dev/null' \
    "installed brackwind-render with an installed preset"
rm -f "$HOME/out.wav"

# The user's own files next to the installed ones.
echo "mine" >"$presets/My Own.vstpreset"
first_factory="$(find "$presets" -name '*.vstpreset' ! -name 'My Own.vstpreset' | LC_ALL=C sort | head -n1)"
echo "changed by the user" >"$first_factory"

bash "$repo/scripts/uninstall.sh" >/dev/null
expected="$(printf '%s\n' "$before" ./.vst3 ./.vst3/presets ./.vst3/presets/zil ./.vst3/presets/zil/Brackwind \
    "./.vst3/presets/zil/Brackwind/My Own.vstpreset" "./${first_factory#"$HOME"/}" | LC_ALL=C sort)"
check '[ "$(listing)" = "$expected" ]' "uninstall left exactly the user's files"
[ "$(listing)" = "$expected" ] || diff <(echo "$expected") <(listing) || true
check '[ "$(cat "$presets/My Own.vstpreset")" = mine ]' "the user's preset is intact"

# A second uninstall finds nothing to do.
check 'bash "$repo/scripts/uninstall.sh" | grep -q "not installed"' "a second uninstall reports nothing installed"
check '[ "$(listing)" = "$expected" ]' "a second uninstall changes nothing"

# Desktops whose MIME cache is not the install's alone, each in a home of its own.
other_entry() { # NAME TYPE: another program's desktop entry, handling files of TYPE
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s %%f\nMimeType=%s;\n' "$1" "$1" "$2" \
        >"$HOME/.local/share/applications/$1.desktop"
}
cache_lists() { grep -q "$1" "$HOME/.local/share/applications/mimeinfo.cache"; }

# A cache that was there before: after the uninstall it is as before, byte for byte,
# also when it listed Brackwind in between (as a cache written for an entry of
# Brackwind's that named a MIME type would).
HOME="$homes/with-cache"
mkdir -p "$HOME/.local/share/applications"
other_entry viewer image/x-sketch
update-desktop-database -q "$HOME/.local/share/applications"
cp "$HOME/.local/share/applications/mimeinfo.cache" "$homes/cache-before"
before="$(listing)"
bash "$repo/scripts/install-files.sh" "$build" >/dev/null
echo "audio/x-loop=brackwind.desktop;" >>"$HOME/.local/share/applications/mimeinfo.cache"
bash "$repo/scripts/uninstall.sh" >/dev/null
check '[ "$(listing)" = "$before" ]' "with a cache before: uninstall left exactly the user's files"
check 'cmp -s "$homes/cache-before" "$HOME/.local/share/applications/mimeinfo.cache"' \
    "with a cache before: the uninstall refreshed it to what it was"

# A cache the install created, which another program's install changed since: it
# stays for that program, without Brackwind.
HOME="$homes/changed-cache"
mkdir -p "$HOME"
echo "# the user's own" >"$HOME/.profile"
before="$(listing)"
bash "$repo/scripts/install-files.sh" "$build" >/dev/null
other_entry player audio/x-loop
update-desktop-database -q "$HOME/.local/share/applications"
echo "audio/x-loop=brackwind.desktop;" >>"$HOME/.local/share/applications/mimeinfo.cache"
bash "$repo/scripts/uninstall.sh" >/dev/null
expected="$(printf '%s\n' "$before" ./.local ./.local/share ./.local/share/applications \
    ./.local/share/applications/mimeinfo.cache ./.local/share/applications/player.desktop | LC_ALL=C sort)"
check '[ "$(listing)" = "$expected" ]' "with a cache changed since: uninstall left the other program's files"
check 'cache_lists "=player.desktop;" && ! cache_lists brackwind.desktop' \
    "with a cache changed since: it lists the other program and not Brackwind"

[ $failures -eq 0 ] && echo "install and uninstall ok"
exit $failures
