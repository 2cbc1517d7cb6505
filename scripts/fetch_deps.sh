#!/usr/bin/env bash
# Fetches the pinned tree-sitter sources with `npm pack` into a cache outside the
# source tree, checks every tarball against its recorded sha512 integrity and
# unpacks it. A tarball already in the cache that verifies is never downloaded again.
#
#   scripts/fetch_deps.sh [CACHE_DIR]
#
# CACHE_DIR defaults to $QUORVANE_DEPS_CACHE, then ${XDG_CACHE_HOME:-$HOME/.cache}/quorvane.
# Prints nothing on success but the unpacked directories, one per package:
#   <package> <directory>
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
lock="$here/third_party.lock"
cache=${1:-${QUORVANE_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvane}}
mkdir -p "$cache/npm"

integrity_of() { # file -> sha512-<base64>
    printf 'sha512-%s' "$(openssl dgst -sha512 -binary "$1" | openssl base64 -A)"
}

while read -r pkg version want; do
    case "$pkg" in ''|'#'*) continue ;; esac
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
    echo "$pkg $dest"
done < "$lock"
