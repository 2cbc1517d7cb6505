#!/usr/bin/env python3
"""quorvane scan over a generated repository, against the analysis of the
same commands through `quorvane --jsonl` and the decision through
`quorvane decide`.

    bench/bench_scan.py [--bin build/release/cli/quorvane] [--files 3000] [--passes 3]

Writes a tree of FILES files in a temporary directory (with a .git, so the
walk reads .gitignore): shell scripts, Makefiles, GitHub workflows, GitLab
CI files, Dockerfiles and package.json files in nested directories, plus
files of no known kind (README.md, source files) that the walk passes over,
their commands drawn from bench/short.txt and bench/corpus.txt (fixed seed).
Then, each PASSES times, the CPU time (user + system of the child) of:

  scan    quorvane scan --format jsonl TREE   (walk, read, analysis, decision)
  walk    quorvane scan --include NOTHING TREE (the walk alone, no file read)
  jsonl   quorvane --jsonl over every command the scan found
  decide  quorvane decide over the same commands, 500 a process

and prints the medians per command. The JSON lines analyse each command and
then decide it through the decision layer's public entry, which analyses it
again; scan - jsonl - decide is what reading and walking add.

    bench/bench_scan.py --wall [--against OLD_BIN] [--files 10000]

times the wall clock instead, of the scan as people and code-scanning
services run it (quorvane scan --format sarif TREE): on every core, on one
(--jobs 1), and with OLD_BIN (an earlier build) when given, and prints the
ratios.
"""
import argparse
import json
import os
import pathlib
import random
import resource
import shutil
import statistics
import subprocess
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent


def load_commands():
    commands = []
    for name in ("short.txt", "corpus.txt"):
        for line in (ROOT / "bench" / name).read_text(encoding="utf-8").splitlines():
            # One-line commands that every file kind can hold as they are.
            if line.strip() and "\u2424" not in line and "\t" not in line and line.isprintable() \
                    and "$(" not in line and "$" not in line and not line.startswith("#") and "'" not in line \
                    and '"' not in line and "\\" not in line:
                commands.append(line.strip())
    return commands


def generate(root, files, rng, commands):
    pick = lambda n: [rng.choice(commands) for _ in range(n)]
    (root / ".git").mkdir(parents=True)
    (root / ".gitignore").write_text("dist/\n*.log\n")
    kinds = ["sh"] * 8 + ["make"] * 3 + ["workflow"] * 2 + ["gitlab"] + ["docker"] * 2 + ["npm"] * 2 + ["other"] * 2
    for i in range(files):
        directory = root / ("pkg%02d" % (i % 40)) / ("mod%d" % (i % 7))
        directory.mkdir(parents=True, exist_ok=True)
        kind = kinds[i % len(kinds)]
        if kind == "sh":
            body = "#!/bin/sh\nset -eu\n" + "\n".join(pick(20)) + "\n"
            (directory / ("script%d.sh" % i)).write_text(body)
        elif kind == "make":
            rules = "".join("target%d:\n\t%s\n\t@%s\n\n" % (k, a, b) for k, (a, b) in
                            enumerate(zip(pick(6), pick(6))))
            (directory / ("rules%d.mk" % i)).write_text("PREFIX ?= /usr/local\n\n" + rules)
        elif kind == "workflow":
            workflows = directory / ".github" / "workflows"
            workflows.mkdir(parents=True, exist_ok=True)
            steps = "".join("      - run: |\n%s" % "".join("          %s\n" % c for c in pick(4)) for _ in range(4))
            (workflows / ("ci%d.yml" % i)).write_text(
                "on: push\njobs:\n  build:\n    runs-on: ubuntu-latest\n    steps:\n" + steps)
        elif kind == "gitlab":
            jobs = "".join("job%d:\n  script:\n%s" % (k, "".join("    - %s\n" % c for c in pick(4))) for k in range(4))
            (directory / ".gitlab-ci.yml").write_text(jobs)
        elif kind == "docker":
            runs = "".join("RUN %s \\\n && %s\n" % (a, b) for a, b in zip(pick(8), pick(8)))
            (directory / ("app%d.Dockerfile" % i)).write_text("FROM debian:12\n" + runs)
        elif kind == "npm":
            scripts = ",\n".join('    "s%d": %s' % (k, json.dumps(c)) for k, c in enumerate(pick(12)))
            (directory / ("p%d" % i)).mkdir(exist_ok=True)
            (directory / ("p%d" % i) / "package.json").write_text('{\n  "scripts": {\n%s\n  }\n}\n' % scripts)
        else:
            (directory / ("notes%d.md" % i)).write_text("# notes\n" + "\n".join(pick(20)) + "\n")
            (directory / ("main%d.c" % i)).write_text("int main(void) { return 0; }\n")


def child_cpu(args, stdin=None):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    proc = subprocess.run(args, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if proc.returncode not in (0, 1, 2):
        raise SystemExit("%s failed (%d): %s" % (args[:3], proc.returncode, proc.stderr.decode()[:500]))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), proc.stdout


def wall(args):
    start = time.perf_counter()
    proc = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if proc.returncode not in (0, 1):
        raise SystemExit("%s failed (%d): %s" % (args[:3], proc.returncode, proc.stderr.decode()[:500]))
    return time.perf_counter() - start


def wall_main(args, tree):
    runs = {"all cores": [args.bin, "scan", "--format", "sarif", "--fail-on", "never", str(tree)],
            "one core": [args.bin, "scan", "--format", "sarif", "--fail-on", "never", "--jobs", "1", str(tree)]}
    if args.against:
        runs["against"] = [args.against, "scan", "--format", "sarif", "--fail-on", "never", str(tree)]
    times = {name: [] for name in runs}
    for _ in range(args.passes):
        for name, command in runs.items():
            times[name].append(wall(command))
    medians = {name: statistics.median(t) for name, t in times.items()}
    print("tree: %d files written; %d cores" % (args.files, os.cpu_count()))
    for name, median in medians.items():
        print("%-10s %8.3f s wall" % (name, median))
    print("one core / all cores: %.1fx" % (medians["one core"] / medians["all cores"]))
    if args.against:
        print("against / all cores: %.1fx" % (medians["against"] / medians["all cores"]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=str(ROOT / "build" / "release" / "cli" / "quorvane"))
    parser.add_argument("--files", type=int, default=3000)
    parser.add_argument("--passes", type=int, default=3)
    parser.add_argument("--wall", action="store_true", help="time the wall clock of the SARIF scan")
    parser.add_argument("--against", help="an earlier build to time with --wall")
    args = parser.parse_args()
    if args.wall:
        work = pathlib.Path(tempfile.mkdtemp(prefix="quorvane-bench-scan-"))
        try:
            tree = work / "tree"
            generate(tree, args.files, random.Random(25), load_commands())
            os.environ["HOME"] = str(work)
            wall_main(args, tree)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        return

    commands = load_commands()
    work = pathlib.Path(tempfile.mkdtemp(prefix="quorvane-bench-scan-"))
    try:
        tree = work / "tree"
        generate(tree, args.files, random.Random(25), commands)
        env_home = str(work)  # no user rules file
        os.environ["HOME"] = env_home
        found = [json.loads(line) for line in
                 child_cpu([args.bin, "scan", "--format", "jsonl", "--fail-on", "never", str(tree)])[1].splitlines()]
        texts = [r["command"] for r in found if "command" in r]
        files = len({r["file"] for r in found})
        jsonl_input = "".join(json.dumps(t) + "\n" for t in texts).encode()
        times = {"scan": [], "walk": [], "jsonl": [], "decide": []}
        for _ in range(args.passes):
            times["scan"].append(child_cpu([args.bin, "scan", "--format", "jsonl", "--fail-on", "never", str(tree)])[0])
            times["walk"].append(child_cpu([args.bin, "scan", "--include", "no-such-name", str(tree)])[0])
            times["jsonl"].append(child_cpu([args.bin, "--jsonl"], jsonl_input)[0])
            total = 0.0
            for start in range(0, len(texts), 500):
                total += child_cpu([args.bin, "decide", "--", *texts[start:start + 500]])[0]
            times["decide"].append(total)
        n = len(texts)
        print("tree: %d files written, %d with commands, %d commands" % (args.files, files, n))
        for name in ("scan", "walk", "jsonl", "decide"):
            median = statistics.median(times[name])
            print("%-7s %8.3f s   %7.1f us per command" % (name, median, median / n * 1e6))
        scan = statistics.median(times["scan"])
        jsonl = statistics.median(times["jsonl"])
        decide = statistics.median(times["decide"])
        print("scan / jsonl: %.2f;  scan - jsonl - decide: %.1f us per command (reading, walking, readers)"
              % (scan / jsonl, (scan - jsonl - decide) / n * 1e6))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
