#!/usr/bin/env bash
# The bash differential test over new seeds, for hours: each round runs the
# test's generated scripts with the next seed (2000 scripts a round by
# default) and appends its summary and every script whose markers the
# analysis missed to the log. Stops after SECONDS_LIMIT seconds (default:
# never) or when killed; each script found there becomes a row of
# kFoundScripts in tests/cpp/bash_diff_test.cpp.
#
#   scripts/bash_diff_long.sh [LOG [FIRST_SEED [SECONDS_LIMIT]]]
#
# Needs the default build (cmake --build --preset default).
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
binary="$here/build/default/tests/bash_diff_test"
log=${1:-bash_diff_long.log}
seed=${2:-1000}
limit=${3:-0}
count=${QUORVANE_BASH_DIFF_COUNT:-2000}
[[ -x $binary ]] || { echo "bash_diff_long: build the default preset first ($binary is missing)" >&2; exit 2; }

start=$SECONDS
while (( limit == 0 || SECONDS - start < limit )); do
    QUORVANE_BASH_DIFF_SEED=$seed QUORVANE_BASH_DIFF_COUNT=$count \
        "$binary" --gtest_filter=BashDiff.GeneratedScripts 2>&1 | grep -E '^(seed [0-9]+:|MISSING|MISSED-WITH-PARSE-ERROR)' >>"$log"
    seed=$((seed + 1))
done
