#!/usr/bin/env bash
# Fetches the pinned tree-sitter sources with `npm pack` into a cache outside the
# source tree, checks every tarball against its recorded sha512 integrity and
# unpacks it. A tarball already in the cache that verifies is never downloaded again.
# Then applies our patches (the `patch` lines of third_party.lock): each patch
# file is checked against its recorded sha256 and applied to a copy of the
# verified package, in a directory of its own named after the package and the
# patch checksum. The verified unpacked sources are never modified: other
# checkouts build from the same cache, and the tests compare both runtimes.
# A patch that does not apply cleanly is an error.
#
#   scripts/fetch_deps.sh [CACHE_DIR]
#
# CACHE_DIR defaults to $QUORVANE_DEPS_CACHE, then ${XDG_CACHE_HOME:-$HOME/.cache}/quorvane.
# Prints nothing on success but the unpacked directories, one per package, then
# one per patched package:
#   <package> <directory>
#   patched:<package> <directory>
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
lock="$here/third_party.lock"
cache=${1:-${QUORVANE_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane}}
mkdir -p "$cache/npm" "$cache/src"

integrity_of() { # file -> sha512-<base64>
    printf 'sha512-%s' "$(openssl dgst -sha512 -binary "$1" | openssl base64 -A)"
}
sha256_of() { # file -> sha256-<hex>
    printf 'sha256-%s' "$(openssl dgst -sha256 -r "$1" | cut -d' ' -f1)"
}

declare -A unpacked integrity
while read -r pkg version want _; do
    case "$pkg" in ''|'#'*|patch) continue ;; esac
    tarball="$cache/npm/$pkg-$version.tgz"
    if [[ ! -f "$tarball" || "$(integrity_of "$tarball")" != "$want" ]]; then
        rm -f "$tarball"
        tmp=$(mktemp -d "$cache/npm/.pack.XXXXXX")
        (cd "$tmp" && npm pack --silent "$pkg@$version" >/dev/null) \
            || { echo "fetch_deps: npm pack $pkg@$version failed" >&2; rm -rf "$tmp"; exit 1; }
        got=$(integrity_of "$tmp/$pkg-$version.tgz")
        if [[ "$got" != "$want" ]]; then
            echo "fetch_deps: integrity mismatch for $pkg@$version: got $got, want $want" >&2
            rm -rf "$tmp"; exit 1
        fi
        mv "$tmp/$pkg-$version.tgz" "$tarball"
        rm -rf "$tmp"
    fi
    dest="$cache/src/$pkg-$version"
    stamp="$dest/.integrity"
    if [[ ! -f "$stamp" || "$(cat "$stamp")" != "$want" ]]; then
        rm -rf "$dest"; mkdir -p "$dest"
        tar xzf "$tarball" -C "$dest" --strip-components=1
        printf '%s' "$want" > "$stamp"
    fi
    unpacked[$pkg@$version]=$dest
    integrity[$pkg@$version]=$want
    echo "$pkg $dest"
done < "$lock"

while read -r kind pkg version file want _; do
    [[ "$kind" == patch ]] || continue
    source_dir=${unpacked[$pkg@$version]:-}
    if [[ -z "$source_dir" ]]; then
        echo "fetch_deps: patch $file names $pkg@$version, which the lock does not pin" >&2; exit 1
    fi
    got=$(sha256_of "$here/$file")
    if [[ "$got" != "$want" ]]; then
        echo "fetch_deps: checksum mismatch for $file: got $got, want $want" >&2; exit 1
    fi
    # The name carries the patch checksum, so a directory once complete never
    # changes; it is built aside and moved into place in one step, which keeps
    # concurrent configures from seeing a half-patched copy.
    hex=${want#sha256-}
    dest="$cache/src/$pkg-$version+${hex:0:16}"
    stamp_text="${integrity[$pkg@$version]} $want"
    if [[ ! -f "$dest/.patched" || "$(cat "$dest/.patched")" != "$stamp_text" ]]; then
        tmp=$(mktemp -d "$cache/src/.patch.XXXXXX")
        cp -a "$source_dir/." "$tmp/"
        rm -f "$tmp/.integrity"
        if ! patch -p1 --batch --forward --silent --no-backup-if-mismatch -d "$tmp" < "$here/$file" >&2; then
            echo "fetch_deps: $file does not apply to $pkg@$version" >&2
            rm -rf "$tmp"; exit 1
        fi
        printf '%s' "$stamp_text" > "$tmp/.patched"
        if [[ -e "$dest" && ( ! -f "$dest/.patched" || "$(cat "$dest/.patched")" != "$stamp_text" ) ]]; then
            rm -rf "$dest"  # an incomplete or stale copy
        fi
        mv -T "$tmp" "$dest" 2>/dev/null || rm -rf "$tmp"  # lost the race: the winner's copy is the same
        if [[ "$(cat "$dest/.patched" 2>/dev/null)" != "$stamp_text" ]]; then
            echo "fetch_deps: could not place the patched copy of $pkg@$version in $dest" >&2; exit 1
        fi
    fi
    echo "patched:$pkg $dest"
done < "$lock"
