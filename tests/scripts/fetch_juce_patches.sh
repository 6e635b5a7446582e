#!/usr/bin/env bash
# scripts/fetch-juce.sh and the patch set: applied to a cached tree once, a second run
# changes nothing, a patch added is applied on top (the others untouched), a patch
# changed or removed is reversed, an empty set leaves the tree as it was unpacked, and a
# patch that does not apply is an error.
# Runs on a small stand-in for the cached JUCE tree: nothing is downloaded.
set -euo pipefail
fetch="$(cd "$(dirname "$0")/../.." && pwd)/scripts/fetch-juce.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export BRACKWIND_CACHE="$work/cache" BRACKWIND_JUCE_PATCHES="$work/patches" JUCE_VERSION=test
tree="$BRACKWIND_CACHE/juce-test"
mkdir -p "$tree" "$BRACKWIND_JUCE_PATCHES"
printf 'one\n' > "$tree/a.txt"
printf 'two\n' > "$tree/b.txt"
touch "$tree/.unpacked"
cp -a "$tree" "$work/pristine"

check() { if ! eval "$1"; then echo "FAILED: $2" >&2; exit 1; fi; }
make_patch() { # NAME FILE NEW-CONTENT
    printf '%s\n' "$3" > "$work/new"
    (cd "$tree" && diff -u --label "a/$2" --label "b/$2" "$work/pristine/$2" "$work/new" > "$BRACKWIND_JUCE_PATCHES/$1" || true)
}
fetch() { [ "$(bash "$fetch" 2>"$work/log")" = "$tree" ] || { cat "$work/log" >&2; exit 1; }; }

make_patch 0001-a.patch a.txt 'one, patched'
fetch
check '[ "$(cat "$tree/a.txt")" = "one, patched" ]' "the patch is applied"
stamp_before="$(stat -c %Y.%y "$tree/a.txt")"
sleep 1
fetch
check '[ "$(stat -c %Y.%y "$tree/a.txt")" = "$stamp_before" ] && [ ! -s "$work/log" ]' "a second run changes nothing"

make_patch 0002-b.patch b.txt 'two, patched'
fetch
check '[ "$(cat "$tree/b.txt")" = "two, patched" ]' "an added patch is applied"
check '[ "$(stat -c %Y.%y "$tree/a.txt")" = "$stamp_before" ]' "the patch before it is left alone"

make_patch 0001-a.patch a.txt 'one, patched again'
fetch
check '[ "$(cat "$tree/a.txt")" = "one, patched again" ] && [ "$(cat "$tree/b.txt")" = "two, patched" ]' "a changed patch replaces the old one"

rm "$BRACKWIND_JUCE_PATCHES/0001-a.patch"
fetch
check '[ "$(cat "$tree/a.txt")" = "one" ] && [ "$(cat "$tree/b.txt")" = "two, patched" ]' "a removed patch is reversed"

rm "$BRACKWIND_JUCE_PATCHES"/*.patch
fetch
check '[ "$(cat "$tree/a.txt")" = "one" ] && [ "$(cat "$tree/b.txt")" = "two" ]' \
    "an empty set leaves the tree as unpacked"

# A patch that does not fit the tree is an error, named.
printf 'edited elsewhere\n' > "$work/pristine/a.txt"
make_patch 0001-stale.patch a.txt 'one, patched'
check '! bash "$fetch" >/dev/null 2>"$work/log" && grep -q "0001-stale.patch does not apply" "$work/log"' "a stale patch fails"
echo "fetch-juce applies, keeps, replaces and reverses patches"
