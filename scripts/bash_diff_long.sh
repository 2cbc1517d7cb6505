#!/usr/bin/env bash
# The bash differential test over new seeds, for hours: each round runs the
# test's generated scripts with the next seed (2000 scripts a round by
# default) and appends its summary line and every script it reports to the
# log: markers bash ran that the analysis misses (MISSING, split by a clean
# parse or a parse error and by the decision), markers bash read as data
# only that the analysis holds as commands (DATA-AS-COMMAND, with a clean
# parse; DATA-AS-COMMAND-WITH-PARSE-ERROR), and scripts that timed out.
# Stops after SECONDS_LIMIT seconds (default: never) or when interrupted,
# then prints the totals of this run; exits 1 when a clean parse missed a
# marker, a failed parse that missed one was allowed, or a clean parse held
# data as a command. Each script found there becomes a row of kFoundScripts
# in tests/cpp/bash_diff_test.cpp.
#
#   scripts/bash_diff_long.sh [LOG [FIRST_SEED [SECONDS_LIMIT]]]
#
# Needs the default build (cmake --build --preset default), or the test
# binary named by QUORVANE_BASH_DIFF_BINARY (a copy keeps a long run apart
# from rebuilds).
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
binary=${QUORVANE_BASH_DIFF_BINARY:-"$here/build/default/tests/bash_diff_test"}
log=${1:-bash_diff_long.log}
seed=${2:-1000}
limit=${3:-0}
count=${QUORVANE_BASH_DIFF_COUNT:-2000}
[[ -x $binary ]] || { echo "bash_diff_long: build the default preset first ($binary is missing)" >&2; exit 2; }

first_seed=$seed
stop=0
trap 'stop=1' INT TERM

# The totals of the rounds this run appended (the summary lines of seeds
# first_seed..seed-1), in the order of the test's summary line.
totals() {
    grep -a -E '^seed [0-9]+: ' "$log" | awk -v first="$first_seed" -v last="$((seed - 1))" '
        {
            line = $0
            gsub(/[^0-9]+/, " ", line)
            n = split(line, f, " ")
            if (f[1] < first || f[1] > last) next
            rounds++
            for (i = 2; i <= n; i++) sum[i] += f[i]
        }
        END {
            printf "bash_diff_long: seeds %d to %d: %d rounds, %d scripts, %d markers ran, %d data markers\n",
                first, last, rounds, sum[2], sum[3], sum[4]
            printf "  missed with a clean parse: %d allowed, %d asked, %d denied\n", sum[7], sum[8], sum[9]
            printf "  missed with a parse error: %d allowed, %d asked, %d denied\n", sum[10], sum[11], sum[12]
            printf "  data read as commands: %d with a clean parse, %d with a parse error\n", sum[13], sum[14]
            printf "  %d with an extra marker (dead code held), %d timed out\n", sum[15], sum[16]
            exit (sum[7] + sum[8] + sum[9] + sum[10] + sum[13] > 0) ? 1 : 0
        }'
}

start=$SECONDS
while (( stop == 0 && (limit == 0 || SECONDS - start < limit) )); do
    QUORVANE_BASH_DIFF_SEED=$seed QUORVANE_BASH_DIFF_COUNT=$count \
        "$binary" --gtest_filter=BashDiff.GeneratedScripts 2>&1 |
        grep -a -E '^(seed [0-9]+: |MISSING |DATA-AS-COMMAND|TIMED-OUT )' >>"$log"
    (( stop == 0 )) && seed=$((seed + 1))
done
totals | tee -a "$log"
exit "${PIPESTATUS[0]}"
