#!/usr/bin/env bash
# The cross build's CLAP module, crawled for its presets by the tests' own host built for
# the same architecture and run through the emulator, lists what the host build's module
# lists (the factory presets inside the module, a user's preset file, a damaged file
# reported), and each preset loaded through preset-load renders the host build's bytes.
#   same_clap_presets.sh EMULATOR CLAP_CRAWL CLAP_RENDER MODULE HOST_CLAP_CRAWL HOST_CLAP_RENDER HOST_MODULE PRESET_DIR
set -euo pipefail
read -r -a emulator <<<"$1"
crawl="$2" render="$3" module="$4" host_crawl="$5" host_render="$6" host_module="$7" preset_dir="$8"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# One home for both: the user's folder with a preset of the build's and a damaged file.
export HOME="$work/home"
user="$HOME/.vst3/presets/zil/Brackwind"
mkdir -p "$user"
cp "$preset_dir/Long Hall.vstpreset" "$user/Mine.vstpreset"
head -c 100 "$preset_dir/Slap Echo.vstpreset" >"$user/Broken.vstpreset"

"$host_crawl" "$host_module" >"$work/host.txt"
"${emulator[@]}" "$crawl" "$module" >"$work/target.txt"
factory=$(grep -c '^preset kind 1 ' "$work/host.txt" || true)
if [ "$factory" -eq 0 ] || ! grep -q '"Mine"' "$work/host.txt" || ! grep -q '^error at .*Broken.vstpreset' "$work/host.txt"; then
    fail "the host build's crawl misses the factory presets, the user's preset or the damaged file's error"
elif diff "$work/host.txt" "$work/target.txt"; then
    echo "ok: the crawls agree ($factory factory presets, a user's preset, an error)"
else
    fail "the crawls differ"
fi

mapfile -t keys < <(sed -n 's/^preset kind 1 flags [0-9]* "[^"]*" key "\([^"]*\)".*/\1/p' "$work/host.txt")
for mode in "${keys[@]/#/preset:}" "file:$user/Mine.vstpreset"; do
    "$host_render" "$host_module" "$work/host.raw" "$mode"
    "${emulator[@]}" "$render" "$module" "$work/target.raw" "$mode"
    if cmp "$work/host.raw" "$work/target.raw"; then
        echo "ok: $mode"
    else
        fail "$mode: the renders differ"
    fi
done
exit $failures
