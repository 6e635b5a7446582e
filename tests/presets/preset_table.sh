#!/usr/bin/env bash
# The preset table in docs/presets.md is what brackwind-presets measure gives for the
# presets' source file now: every row, verbatim.
#   preset_table.sh PRESETS_PROGRAM SOURCE VST3_BUNDLE DOCUMENT
set -eu
table="$("$1" measure "$2" --plugin "$3")"
status=0
while IFS= read -r row; do
    if ! grep -qxF -- "$row" "$4"; then
        echo "$4 lacks the row: $row"; status=1
    fi
done <<<"$table"
[ $status -eq 0 ] && echo "the preset table in $4 is current"
[ $status -eq 0 ] || echo "Regenerate it with: $1 measure $2 --plugin $3"
exit $status
