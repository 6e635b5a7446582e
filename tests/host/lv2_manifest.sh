#!/usr/bin/env bash
# The LV2 bundle names the plug-in under its URI, as LV2 hosts discover it.
set -eu
bundle="$1"
uri="$2"
grep -q "<$uri>" "$bundle/manifest.ttl" || { echo "manifest.ttl does not name <$uri>"; exit 1; }
grep -q "a lv2:Plugin" "$bundle/manifest.ttl" || { echo "manifest.ttl declares no lv2:Plugin"; exit 1; }
grep -q 'doap:name "Brackwind"' "$bundle/dsp.ttl" || { echo "dsp.ttl does not name Brackwind"; exit 1; }
test -f "$bundle/libBrackwind.so" || { echo "no plug-in binary in $bundle"; exit 1; }
echo "lv2 ok"
