#!/usr/bin/env bash
# Removes what install.sh (scripts/install-files.sh) installed for this user, and
# nothing else: the files listed in the install manifest, each only if it is still
# the file the install wrote (a file the user replaced stays), the two bundles, and
# the folders the install created, once they are empty. Presets a user saved next
# to the factory presets stay. The desktop's MIME cache is left as it was before the
# install: removed if the install created it (and nothing changed it since), else
# refreshed so that it no longer lists Brackwind. Running it again does nothing.
#   --quiet  no report (install-files.sh uses it before a new install)
set -euo pipefail

quiet=false
[ "${1:-}" = "--quiet" ] && quiet=true
say() { $quiet || echo "$@"; }

MANIFEST="$HOME/.local/share/brackwind/installed-files"
if [ ! -f "$MANIFEST" ]; then
    say "Brackwind is not installed in $HOME (no $MANIFEST)"
    exit 0
fi

removed=0
kept=()
created=()
desktop_folders=()
while read -r kind sum path; do
    [[ "$path" == "$HOME"/* ]] || continue # a manifest only ever names paths in this home
    case "$kind" in
        D)  # Only the plug-in bundles are ever listed whole.
            [[ "$path" == */Brackwind.vst3 || "$path" == */Brackwind.lv2 ]] || continue
            if [ -d "$path" ]; then rm -rf "$path"; removed=$((removed + 1)); fi ;;
        F)  if [ -f "$path" ]; then
                if [ "$(sha256sum "$path" | cut -d' ' -f1)" = "$sum" ]; then
                    rm -f "$path"; removed=$((removed + 1))
                    [[ "$path" == *.desktop ]] && desktop_folders+=("$(dirname "$path")")
                else
                    kept+=("$path")
                fi
            fi ;;
        C)  created+=("$path") ;;
        K)  [[ "$path" == */mimeinfo.cache ]] || continue
            # Changed since the install (another program's entries): refreshed below.
            if [ -f "$path" ] && [ "$(sha256sum "$path" | cut -d' ' -f1)" = "$sum" ]; then
                rm -f "$path"; removed=$((removed + 1))
            fi
            desktop_folders+=("$(dirname "$path")") ;;
    esac
done <"$MANIFEST"
rm -f "$MANIFEST"

# A MIME cache that stays is rebuilt without the removed entry.
if [ ${#desktop_folders[@]} -gt 0 ] && command -v update-desktop-database >/dev/null 2>&1; then
    while read -r folder; do
        if [ -f "$folder/mimeinfo.cache" ]; then
            update-desktop-database -q "$folder" 2>/dev/null || true
        fi
    done < <(printf '%s\n' "${desktop_folders[@]}" | sort -u)
fi

# Created folders, deepest first; rmdir leaves any that still hold something (a
# user's own presets, say).
if [ ${#created[@]} -gt 0 ]; then
    while read -r folder; do
        rmdir "$folder" 2>/dev/null || true
    done < <(printf '%s\n' "${created[@]}" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2-)
fi

say "Removed $removed installed items of Brackwind from $HOME."
for path in "${kept[@]}"; do
    say "Kept $path: it changed after the install."
done
