#!/usr/bin/env python3
"""Writes every analysis and decision of the command files to one text file.

Usage: corpus_snapshot.py QUORVANE_BINARY OUTPUT_FILE

Runs the given `quorvane` command over bench/corpus.txt, bench/short.txt,
bench/pathological.txt and the command lists of tests/data, each command
without a context and with a project context (zsh on), and writes, one line
each, the analysis JSON and the decision JSON. Take a snapshot before a change
that must not alter any result and one after, then compare the two files
(`cmp`); any difference is a changed result.
"""
import json
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
FILES = ["bench/corpus.txt", "bench/short.txt", "bench/pathological.txt",
         "tests/data/everyday_commands.txt", "tests/data/dangerous_commands.txt"]
CONTEXT = {"cwd": "/home/dev/project/src", "project_root": "/home/dev/project",
           "home_dir": "/home/dev", "protected_paths": ["/home/dev/project/secrets"], "shell": "zsh"}
CONTEXT_OPTIONS = ["--cwd", CONTEXT["cwd"], "--project-root", CONTEXT["project_root"],
                   "--home-dir", CONTEXT["home_dir"], "--protect", CONTEXT["protected_paths"][0],
                   "--shell", "zsh"]
NEWLINE_MARK = "\u2424"


def commands():
    for name in FILES:
        for line in (ROOT / name).read_text(encoding="utf-8").splitlines():
            if name.startswith("tests/") and (not line.strip() or line.startswith("#")):
                continue
            yield line.replace(NEWLINE_MARK, "\n")


def check(result, what):
    # 0, 1 and 2 say what was decided; anything else is a failure.
    if result.returncode not in (0, 1, 2) or result.stderr:
        sys.exit(f"{what} failed ({result.returncode}): {result.stderr}")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    binary, output = str(pathlib.Path(sys.argv[1]).resolve()), sys.argv[2]
    rows = list(commands())
    stdin = "".join(json.dumps({"command": c, "context": context}) + "\n"
                    for context in (None, CONTEXT) for c in rows)
    # An empty HOME keeps a user's own rules file out of the snapshot.
    env = {"PATH": "/usr/bin:/bin", "HOME": "/nonexistent"}
    result = subprocess.run([binary, "--jsonl"], input=stdin, capture_output=True, text=True,
                            env=env, cwd="/")
    check(result, "quorvane --jsonl")
    analyses = result.stdout
    decisions = []
    chunk = 500
    for options in ([], CONTEXT_OPTIONS):
        for start in range(0, len(rows), chunk):
            args = [binary, "decide", *options, "--", *rows[start:start + chunk]]
            result = subprocess.run(args, capture_output=True, text=True, env=env, cwd="/")
            check(result, "quorvane decide")
            decisions.append(result.stdout)
    pathlib.Path(output).write_text(analyses + "".join(decisions), encoding="utf-8")
    print(f"{len(rows)} commands, {analyses.count(chr(10))} analyses written to {output}")


if __name__ == "__main__":
    main()
