#!/usr/bin/env bash
# The cross build's CLAP module, through the tests' own CLAP host built for the same
# architecture and run through the emulator, renders the same bytes as the host build's
# module through the host build of that program: at the defaults, and with parameter
# events inside blocks (freeze and thaw among them).
#   same_clap_render.sh EMULATOR CLAP_RENDER MODULE HOST_CLAP_RENDER HOST_MODULE
set -euo pipefail
read -r -a emulator <<<"$1"
program="$2" module="$3" host_program="$4" host_module="$5"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for mode in defaults automation; do
    "$host_program" "$host_module" "$work/host.raw" "$mode"
    "${emulator[@]}" "$program" "$module" "$work/target.raw" "$mode"
    size=$(stat -c %s "$work/host.raw")
    if cmp -s -n "$size" "$work/host.raw" /dev/zero; then
        fail "$mode: the host build's render is silent"
    elif cmp "$work/host.raw" "$work/target.raw"; then
        echo "ok: $mode ($size bytes)"
    else
        fail "$mode: the renders differ"
    fi
done
exit $failures
