#!/usr/bin/env bash
# Start-up cost of the agent hook: the whole `quorvane hook` process for a
# typical shell command, against a native no-op process (/bin/true), both
# spawned in turns from the same timer so that they see the same machine.
#
#   bench/startup.sh [QUORVANE_BINARY] [RUNS]
#
# Prints the median wall time of each in microseconds and their ratio, and
# exits with status 1 when the hook takes more than 1.5 times as long as
# the no-op process. The binary defaults to build/default/cli/quorvane; RUNS to
# 1000. Runs on a quiet machine give the meaningful figures.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
binary=${1:-$here/build/default/cli/quorvane}
runs=${2:-1000}
[[ -x $binary ]] || { echo "startup.sh: no quorvane binary at $binary (build it first)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/spawn_median" "$here/bench/spawn_median.c"

# A project directory without a rules file, and a home without one.
mkdir -p "$work/project" "$work/home"
printf '%s\n' "{\"session_id\":\"0b1c\",\"transcript_path\":\"$work/t.jsonl\",\"cwd\":\"$work/project\",\
\"hook_event_name\":\"PreToolUse\",\"tool_name\":\"Bash\",\
\"tool_input\":{\"command\":\"git diff --stat HEAD~1 -- src | grep -v test\",\
\"description\":\"Show what changed\"}}" > "$work/event.json"

echo "hook answer: $(HOME=$work/home "$binary" hook < "$work/event.json")"
HOME=$work/home "$work/spawn_median" "$runs" "$work/event.json" /bin/true ::: "$binary" hook | tee "$work/times"
read -r noop _ < <(sed -n 1p "$work/times")
read -r hook _ < <(sed -n 2p "$work/times")
awk -v noop="$noop" -v hook="$hook" 'BEGIN {
    ratio = hook / noop
    printf "median /bin/true %d us, quorvane hook %d us, ratio %.2f (limit 1.50)\n", noop, hook, ratio
    exit ratio > 1.5 ? 1 : 0
}'
