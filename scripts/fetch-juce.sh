#!/usr/bin/env bash
# Downloads Debian's JUCE source package (suite trixie) into a private cache and
# unpacks it with Debian's patches applied. Prints the unpacked source path.
# The archive address is taken from this machine's own apt sources; the
# system's apt configuration is never modified.
set -euo pipefail

JUCE_VERSION="${JUCE_VERSION:-8.0.6+ds-2}"
JUCE_SUITE="${JUCE_SUITE:-trixie}"
CACHE_DIR="${BRACKWIND_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/brackwind}"
SRC_DIR="$CACHE_DIR/juce-${JUCE_VERSION}"

if [ -f "$SRC_DIR/.unpacked" ]; then
    echo "$SRC_DIR"
    exit 0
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
rm -rf "$SRC_DIR"
mv "$SRC_DIR.tmp" "$SRC_DIR"
touch "$SRC_DIR/.unpacked"
rm -rf "$work"
echo "$SRC_DIR"
