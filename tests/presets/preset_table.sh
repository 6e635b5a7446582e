#!/usr/bin/env bash
# The preset table in the README is what brackwind-presets measure gives for the
# presets' source file now: every row, verbatim.
#   readme_table.sh PRESETS_PROGRAM SOURCE VST3_BUNDLE README
set -eu
table="$("$1" measure "$2" --plugin "$3")"
status=0
while IFS= read -r row; do
    if ! grep -qxF -- "$row" "$4"; then
        echo "README lacks the row: $row"; status=1
    fi
done <<<"$table"
[ $status -eq 0 ] && echo "README preset table is current"
[ $status -eq 0 ] || echo "Regenerate it with: $1 measure $2 --plugin $3"
exit $status
