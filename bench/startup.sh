#!/usr/bin/env bash
# Start-up cost of the agent hook: the whole `quorvane hook` process for a
# typical shell command, against a native no-op process (/bin/true), both
# spawned in turns from the same timer so that they see the same machine.
#
#   bench/startup.sh [QUORVANE_BINARY] [RUNS]
#
# Three events: a short command (ls -la), a pipeline and a 2 KB heredoc.
# Prints for each the median wall time of both in microseconds and their
# ratio, and exits with status 1 when a ratio passes its limit (1.15 for the
# short command, 1.5 for the pipeline, 1.3 for the heredoc). The binary
# defaults to build/default/cli/quorvane; RUNS to 1000. Runs on a quiet
# machine give the meaningful figures.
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
# event NAME COMMAND_AS_JSON_STRING: writes $work/NAME.json.
event() {
    printf '%s\n' "{\"session_id\":\"0b1c\",\"transcript_path\":\"$work/t.jsonl\",\"cwd\":\"$work/project\",\
\"hook_event_name\":\"PreToolUse\",\"tool_name\":\"Bash\",\
\"tool_input\":{\"command\":$2,\"description\":\"Show what changed\"}}" > "$work/$1.json"
}
event short '"ls -la"'
event pipeline '"git diff --stat HEAD~1 -- src | grep -v test"'
# A 2 KB heredoc written into a file of the project.
heredoc=$(for i in $(seq 1 64); do printf 'line %02d of the notes file.\\n' "$i"; done)
event heredoc "\"cat > notes.txt <<'EOF'\\n${heredoc}EOF\""

# The three events with their limits: the hook against /bin/true.
status=0
for name_limit in short:1.15 pipeline:1.50 heredoc:1.30; do
    name=${name_limit%%:*}
    limit=${name_limit#*:}
    echo "$name ($(wc -c < "$work/$name.json") bytes) answer: $(HOME=$work/home "$binary" hook < "$work/$name.json")"
    HOME=$work/home "$work/spawn_median" "$runs" "$work/$name.json" /bin/true ::: "$binary" hook > "$work/times"
    read -r noop _ < <(sed -n 1p "$work/times")
    read -r hook _ < <(sed -n 2p "$work/times")
    awk -v name="$name" -v noop="$noop" -v hook="$hook" -v limit="$limit" 'BEGIN {
        ratio = hook / noop
        printf "%s: median /bin/true %d us, quorvane hook %d us, ratio %.2f (limit %.2f)\n", name, noop, hook, ratio, limit
        exit ratio > limit ? 1 : 0
    }' || status=1
done
exit "$status"
