#!/usr/bin/env python3
"""Writes cli/hot_symbols.txt: the functions one `quorvane hook` process runs
for a few typical events, in the order they first run, for the static
command's link (lld's --symbol-ordering-file lays them out together, so the
process touches fewer pages of code when it starts).

    python3 bench/hot_symbols.py [--binary build/release/cli/quorvane] [--check]

Runs the hook under valgrind's callgrind, once per event, in a project
directory without rules files. The list only orders the code: a name that
no longer exists is ignored by the link, so a stale list costs speed, never
correctness. --check exits 1 when the committed list differs.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
OUTPUT = os.path.join(ROOT, "cli", "hot_symbols.txt")

COMMANDS = [
    "git diff --stat HEAD~1 -- src | grep -v test",
    "ls -la",
    "cat README.md | head -20",
    "npm test",
    "rm -rf build",
    "grep -rn TODO src/",
    "cd src && python3 -m pytest -x tests/",
    "echo done > notes.txt",
    "cat > notes.txt <<'EOF'\n" + "".join("line %02d of the notes file.\n" % i for i in range(1, 65)) + "EOF",
]


def first_calls(binary, command, work):
    project = os.path.join(work, "project")
    event = {"session_id": "s", "transcript_path": os.path.join(work, "t.jsonl"), "cwd": project,
             "hook_event_name": "PreToolUse", "tool_name": "Bash",
             "tool_input": {"command": command, "description": "typical"}}
    out = os.path.join(work, "callgrind.out")
    env = dict(os.environ, HOME=os.path.join(work, "home"))
    for name in ("QUORVANE_LOG", "CLAUDE_PROJECT_DIR", "GEMINI_PROJECT_DIR"):
        env.pop(name, None)
    subprocess.run(["valgrind", "--tool=callgrind", "--demangle=no", "--compress-strings=no",
                    "--callgrind-out-file=" + out, binary, "hook"],
                   input=json.dumps(event).encode(), env=env, check=True, capture_output=True)
    names = []
    with open(out) as f:
        for line in f:
            if not line.startswith("fn="):
                continue
            name = re.sub(r"'\d+$", "", line[3:].strip())
            if name.startswith("0x") or name.startswith("("):
                continue
            names.append(name)
    return names


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "release", "cli", "quorvane"))
    ap.add_argument("--check", action="store_true")
    args = ap.parse_args()
    ordered = []
    seen = set()
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "project"))
        os.makedirs(os.path.join(work, "home"))
        for command in COMMANDS:
            for name in first_calls(args.binary, command, work):
                if name not in seen:
                    seen.add(name)
                    ordered.append(name)
    text = "".join(name + "\n" for name in ordered)
    if args.check:
        with open(OUTPUT) as f:
            same = f.read() == text
        print("cli/hot_symbols.txt is %s" % ("current" if same else "stale: run bench/hot_symbols.py"))
        return 0 if same else 1
    with open(OUTPUT, "w") as f:
        f.write(text)
    print("%d functions written to %s" % (len(ordered), OUTPUT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
