#!/usr/bin/env bash
# Downloads Debian's JUCE source package (suite trixie) into a private cache and
# unpacks it with Debian's patches applied, then applies this project's own patches
# (cmake/patches/juce/*.patch, in name order). Prints the unpacked source path.
# The archive address is taken from this machine's own apt sources; the
# system's apt configuration is never modified.
#
# The tree records the patches it carries (a copy of each, and a checksum of the set
# in .brackwind-patches/): a second run with the same set returns at once; a changed
# set is applied after the old one is reversed (or, if that fails, after a fresh unpack).
set -euo pipefail

JUCE_VERSION="${JUCE_VERSION:-8.0.6+ds-2}"
JUCE_SUITE="${JUCE_SUITE:-trixie}"
CACHE_DIR="${BRACKWIND_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brackwind}"
SRC_DIR="$CACHE_DIR/juce-${JUCE_VERSION}"
PATCH_DIR="${BRACKWIND_JUCE_PATCHES:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/patches/juce}"
APPLIED=.brackwind-patches

mapfile -t patches < <(find "$PATCH_DIR" -maxdepth 1 -name '*.patch' -type f 2>/dev/null | LC_ALL=C sort)
# The checksum names the patch set: file names and contents, in the order they apply.
patch_set_sum="$(for p in "${patches[@]}"; do basename "$p"; sha256sum < "$p"; done | sha256sum | cut -d' ' -f1)"

is_current() {
    [ -f "$SRC_DIR/.unpacked" ] && [ "$(cat "$SRC_DIR/$APPLIED/checksum" 2>/dev/null)" = "$patch_set_sum" ]
}

if is_current; then
    echo "$SRC_DIR"
    exit 0
fi

mkdir -p "$CACHE_DIR"
# One fetch or patch at a time per cache (parallel configures wait here).
exec 9>"$CACHE_DIR/.juce-${JUCE_VERSION}.lock"
flock 9
if is_current; then
    echo "$SRC_DIR"
    exit 0
fi

command -v patch >/dev/null || { echo "fetch-juce: 'patch' is missing (apt-get install patch)" >&2; exit 1; }

# The patches recorded in tree DIR that open the new set unchanged stay; the others are
# reversed, last first. Prints how many stay; fails if one does not reverse.
unapply_patches() {
    local dir="$1" p keep=0
    local -a applied=()
    if [ -d "$dir/$APPLIED" ]; then
        mapfile -t applied < <(find "$dir/$APPLIED" -maxdepth 1 -name '*.patch' -printf '%f\n' | LC_ALL=C sort)
    fi
    rm -f "$dir/$APPLIED/checksum"
    while [ "$keep" -lt "${#applied[@]}" ] && [ "$keep" -lt "${#patches[@]}" ] \
        && [ "${applied[$keep]}" = "$(basename "${patches[$keep]}")" ] \
        && cmp -s "$dir/$APPLIED/${applied[$keep]}" "${patches[$keep]}"; do
        keep=$((keep + 1))
    done
    for ((i = ${#applied[@]} - 1; i >= keep; i--)); do
        p="${applied[$i]}"
        echo "fetch-juce: reversing $p" >&2
        patch -d "$dir" -p1 -R --batch --silent --no-backup-if-mismatch < "$dir/$APPLIED/$p" >&2 || return 1
        rm -f "$dir/$APPLIED/$p"
    done
    echo "$keep"
}

# Applies the patch set to tree DIR from the patch numbered FIRST (0: all of it),
# recording each patch as it goes.
apply_patches() {
    local dir="$1" first="${2:-0}" p
    mkdir -p "$dir/$APPLIED"
    for p in "${patches[@]:$first}"; do
        echo "fetch-juce: applying $(basename "$p")" >&2
        if ! patch -d "$dir" -p1 --forward --batch --silent --no-backup-if-mismatch < "$p" >&2; then
            echo "fetch-juce: $(basename "$p") does not apply to JUCE $JUCE_VERSION" >&2
            return 1
        fi
        cp "$p" "$dir/$APPLIED/"
    done
    echo "$patch_set_sum" > "$dir/$APPLIED/checksum"
}

if [ -f "$SRC_DIR/.unpacked" ]; then
    if kept="$(unapply_patches "$SRC_DIR")"; then
        apply_patches "$SRC_DIR" "$kept" || exit 1
        echo "$SRC_DIR"
        exit 0
    fi
    echo "fetch-juce: the cached tree does not reverse cleanly; unpacking it afresh" >&2
    rm -f "$SRC_DIR/.unpacked"
fi

for tool in apt-get dpkg-source; do
    command -v "$tool" >/dev/null || { echo "fetch-juce: '$tool' is missing (apt-get install dpkg-dev)" >&2; exit 1; }
done

# The first Debian archive URI found in the machine's apt sources (deb822 or one-line form).
archive_uri() {
    local f
    for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        if [[ "$f" == *.sources ]]; then
            awk '/^URIs:/ {for (i = 2; i <= NF; i++) print $i}' "$f"
        else
            awk '$1 == "deb" || $1 == "deb-src" {for (i = 2; i <= NF; i++) if ($i ~ /^(https?|file):/) {print $i; break}}' "$f"
        fi
    done | grep -v -E 'security|updates' | grep -E '/debian/?$' | head -n 1
}

uri="$(archive_uri || true)"
if [ -z "$uri" ]; then
    echo "fetch-juce: no Debian archive found in /etc/apt/sources*; set JUCE up by hand and pass -DBRACKWIND_JUCE_DIR=..." >&2
    exit 1
fi

apt_dir="$CACHE_DIR/apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/parts" "$apt_dir/prefs"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
echo "deb-src [signed-by=$keyring] $uri $JUCE_SUITE main" > "$apt_dir/sources.list"

apt_opts=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=$apt_dir/parts"
    -o "Dir::Etc::preferencesparts=$apt_dir/prefs"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache::archives=$apt_dir/archives"
    -o "Dir::Cache::pkgcache="
    -o "Dir::Cache::srcpkgcache="
    -o "APT::Sandbox::User=root"
)

echo "fetch-juce: downloading juce $JUCE_VERSION ($JUCE_SUITE) ..." >&2
apt-get "${apt_opts[@]}" -qq update >&2
work="$CACHE_DIR/download"
rm -rf "$work" && mkdir -p "$work"
(cd "$work" && apt-get "${apt_opts[@]}" -qq --download-only source "juce=$JUCE_VERSION" >&2)

dsc="$(ls "$work"/juce_*.dsc | head -n 1)"
rm -rf "$SRC_DIR.tmp"
dpkg-source --no-check -x "$dsc" "$SRC_DIR.tmp" >&2
apply_patches "$SRC_DIR.tmp" || exit 1
rm -rf "$SRC_DIR"
mv "$SRC_DIR.tmp" "$SRC_DIR"
touch "$SRC_DIR/.unpacked"
rm -rf "$work"
echo "$SRC_DIR"
