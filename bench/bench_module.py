#!/usr/bin/env python3
"""Times the Python module per command over the benchmark corpus and the
short commands of interactive use, beside the parse floor measured in the same
process, and decide against classify in a project context (as the hook gives
it: a repository with its git configuration); then the `quorvane --jsonl`
command over the same commands, classify_batch and classify from two and
eight threads at once against one, one classify_batch of 100,000 commands
against batches of 1,000 (CPU time per command and peak memory, each in a
process of its own), and resident memory over a long loop of calls.

    python3.12 bench/bench_module.py [--build build/release] [--passes 5] [--rss-calls 1000000]

The floor (new parser, parse, walk of every node, release, with the
tree-sitter runtime as released) comes from the benchmark's own library,
bench/libquorvane_bench_floor.so, loaded through ctypes: it never goes
through the module. Each pass times, for each group of commands (no "|",
other, pipelines of two stages, of three or more, short), a floor run over
the group and then every module call over the same group, so that the floor
and the calls share the process's heap and caches and the machine's load of
the moment.
`--floor-from-binary` takes the floor from `quorvane_bench --floor-only`
instead (a separate process, one run per pass).

Times are CPU time of the calling thread (time.thread_time): the machines
are shared, and wall time would count other processes' work. Per-command
figures are medians over the passes; each ratio is the median over the passes
of the pass's figure over the floor of the same pass.
"""

import argparse
import ctypes
import glob
import json
import os
import statistics
import resource
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
NEWLINE_MARK = "\u2424"
# The columns: sets of groups. n: no "|"; o: other; p: pipelines of two
# stages at most; l: a pipeline of three or more stages; s: short commands.
VIEWS = (("all", "nopl"), ("no '|'", "n"), ("pipelines", "pl"), ("3+ stages", "l"), ("short", "s"))
LABELS = tuple(label for label, _ in VIEWS)
GROUPS = "nopls"


def read_rows(path):
    with open(path, "rb") as f:
        data = f.read().decode("utf-8")
    return [row.replace(NEWLINE_MARK, "\n") for row in data.split("\n")[:-1]]


def find_module(build):
    found = sorted(glob.glob(os.path.join(build, "**", "quorvane*.so"), recursive=True))
    if not found:
        sys.exit("no quorvane extension module under %s: build it first" % build)
    return os.path.dirname(found[0])


def rss_kib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


class Floor:
    """The floor over a list of commands, in this process."""

    def __init__(self, build):
        self.lib = ctypes.CDLL(os.path.join(build, "bench", "libquorvane_bench_floor.so"))
        self.lib.quorvane_bench_floor_pass.restype = ctypes.c_size_t
        self.lib.quorvane_bench_floor_pass.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
        self.lib.quorvane_bench_group.restype = ctypes.c_char
        self.lib.quorvane_bench_group.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
        self.arrays = {}

    def group(self, row):
        data = row.encode("utf-8")
        return self.lib.quorvane_bench_group(data, len(data)).decode()

    def run(self, rows):
        key = id(rows)
        if key not in self.arrays:
            encoded = [r.encode("utf-8") for r in rows]
            texts = (ctypes.c_char_p * len(encoded))(*encoded)
            sizes = (ctypes.c_size_t * len(encoded))(*(len(e) for e in encoded))
            self.arrays[key] = (encoded, texts, sizes)
        _, texts, sizes = self.arrays[key]
        self.lib.quorvane_bench_floor_pass(texts, sizes, len(rows))


def time_parts(fn, parts):
    """CPU seconds of fn over each part."""
    seconds = {}
    for mark, rows in parts.items():
        t0 = time.thread_time()
        fn(rows)
        seconds[mark] = time.thread_time() - t0
    return seconds


def per_command(seconds, parts):
    out = {}
    for label, groups in VIEWS:
        n = sum(len(parts[g]) for g in groups)
        out[label] = sum(seconds[g] for g in groups) * 1e6 / max(1, n)
    return out


def binary_floor(binary, corpus, short):
    out = subprocess.run([binary, "--floor-only", "--passes=1", "--corpus=" + corpus, "--short=" + short],
                         check=True, capture_output=True, text=True).stdout
    f = json.loads(out)
    keys = {"all": "all", "no '|'": "no_pipe", "pipelines": "pipeline", "3+ stages": "long_pipeline",
            "short": "short"}
    return {label: f[keys[label] + "_us"] for label in LABELS}


def wall_seconds_in_threads(fn, chunks, threads):
    """Wall time of running fn over every chunk, the chunks dealt out in turn
    to `threads` threads started together."""
    shares = [chunks[i::threads] for i in range(threads)]
    barrier = threading.Barrier(threads + 1)

    def worker(share):
        barrier.wait()
        for chunk in share:
            fn(chunk)

    workers = [threading.Thread(target=worker, args=(share,)) for share in shares]
    for w in workers:
        w.start()
    barrier.wait()
    t0 = time.perf_counter()
    for w in workers:
        w.join()
    return time.perf_counter() - t0


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def table(title, rows, floor_median):
    print(title)
    print()
    print("| call | " + " | ".join("%s | x floor" % label for label in LABELS) + " |")
    print("|---|" + "---:|---:|" * len(LABELS))
    print("| floor | " + " | ".join("%.2f | 1.00x" % floor_median[label] for label in LABELS) + " |")
    for name, per, ratio in rows:
        print("| %s | %s |" % (name, " | ".join("%.2f | %.2fx" % (per[label], ratio[label]) for label in LABELS)))
    print()


# One process's classify_batch over COUNT commands in calls of PER_CALL:
# prints its CPU microseconds per command and its peak resident memory
# above the one after its set-up (the commands' list included in both).
BATCH_SCRIPT = """
import json, resource, sys, time
sys.path.insert(0, %(module)r)
import quorvane
with open(%(corpus)r, encoding="utf-8") as f:
    rows = [r.replace("\\u2424", "\\n") for r in f.read().split("\\n")[:-1]]
commands = [rows[i %% len(rows)] for i in range(%(count)d)]
quorvane.classify_batch(commands[:2000])
def peak_kib():
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")  # the peak starts again from the resident memory of now
base = peak_kib()
t0 = time.thread_time()
for i in range(0, len(commands), %(per_call)d):
    results = quorvane.classify_batch(commands[i:i + %(per_call)d])
seconds = time.thread_time() - t0
print(json.dumps({"us": seconds * 1e6 / len(commands), "peak_mib": (peak_kib() - base) / 1024}))
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--corpus", default=os.path.join(HERE, "corpus.txt"))
    ap.add_argument("--short", default=os.path.join(HERE, "short.txt"))
    ap.add_argument("--passes", type=int, default=5)
    ap.add_argument("--batch-size", type=int, default=100)
    ap.add_argument("--thread-passes", type=int, default=5)
    ap.add_argument("--rss-calls", type=int, default=1_000_000)
    ap.add_argument("--floor-from-binary", action="store_true")
    args = ap.parse_args()

    sys.path.insert(0, find_module(args.build))
    import quorvane  # noqa: E402

    floor = Floor(args.build)
    rows = read_rows(args.corpus)
    parts = {g: [] for g in GROUPS}
    for row in rows:
        parts[floor.group(row)].append(row)
    parts["s"] = read_rows(args.short)

    classify, risk_score, classify_batch = quorvane.classify, quorvane.risk_score, quorvane.classify_batch
    size = args.batch_size

    def run_classify(rs):
        for r in rs:
            classify(r)

    def run_risk_score(rs):
        for r in rs:
            risk_score(r)

    def run_batch(rs):
        for i in range(0, len(rs), size):
            classify_batch(rs[i:i + size])

    # decide against classify in the hook's kind of context: a repository
    # with its git configuration, no rules file; both read the same files.
    project = tempfile.mkdtemp(prefix="quorvane-bench-project-")
    os.makedirs(os.path.join(project, ".git"))
    with open(os.path.join(project, ".git", "config"), "w") as f:
        f.write("[core]\n\trepositoryformatversion = 0\n\tbare = false\n")
    context = {"cwd": project, "project_root": project, "home_dir": os.environ.get("HOME", "/root")}
    decide = quorvane.decide

    def run_classify_in_project(rs):
        for r in rs:
            classify(r, context)

    def run_decide_in_project(rs):
        for r in rs:
            decide(r, context)

    batch_name = "classify_batch (%d a call)" % size
    calls = (("classify", run_classify), ("risk_score", run_risk_score), (batch_name, run_batch),
             ("classify in a project", run_classify_in_project), ("decide in a project", run_decide_in_project))
    inputs = {}

    for name, fn in calls:  # warm
        fn(inputs.get(name, parts)["n"][:200])
    floor.run(parts["n"][:200])

    floors = []
    samples = {name: [] for name, _ in calls}
    for _ in range(args.passes):
        if args.floor_from_binary:
            floors.append(binary_floor(os.path.join(args.build, "bench", "quorvane_bench"), args.corpus, args.short))
        floor_seconds = {}
        call_seconds = {name: {} for name, _ in calls}
        for mark in parts:
            t0 = time.thread_time()
            floor.run(parts[mark])
            floor_seconds[mark] = time.thread_time() - t0
            for name, fn in calls:
                source = inputs.get(name, parts)
                call_seconds[name].update(time_parts(fn, {mark: source[mark]}))
        if not args.floor_from_binary:
            floors.append(per_command(floor_seconds, parts))
        for name, _ in calls:
            samples[name].append(per_command(call_seconds[name], parts))

    floor_median = {label: statistics.median(f[label] for f in floors) for label in LABELS}
    results = {name: {label: statistics.median(s[label] for s in per_pass) for label in LABELS}
               for name, per_pass in samples.items()}
    ratios = {name: {label: statistics.median(s[label] / f[label] for s, f in zip(per_pass, floors))
                     for label in LABELS}
              for name, per_pass in samples.items()}
    # decide over classify of the same commands in the same pass.
    decide_ratio = {label: statistics.median(d[label] / c[label] for d, c in zip(samples["decide in a project"],
                                                                            samples["classify in a project"]))
                    for label in LABELS}

    print("corpus: %d commands (%d without '|', %d pipelines of which %d of 3+ stages, %d other); "
          "short: %d; %d passes; CPU microseconds per command"
          % (len(rows), len(parts["n"]), len(parts["p"]) + len(parts["l"]), len(parts["l"]), len(parts["o"]),
             len(parts["s"]), args.passes))
    print("floor %s; floor of each pass (all): %s" % (
        "from quorvane_bench --floor-only" if args.floor_from_binary else "in this process, before each group",
        ", ".join("%.2f" % f["all"] for f in floors)))
    print()
    order = ("classify", "risk_score", batch_name, "classify in a project", "decide in a project")
    table("Module calls", [(name, results[name], ratios[name]) for name in order], floor_median)
    print("decide against classify in a project: " +
          ", ".join("%s %.2fx" % (label, decide_ratio[label]) for label in LABELS))
    print()
    sys.stdout.flush()

    # quorvane --jsonl over the same commands, one process per group, with the
    # floor over the group right before and after it.
    cli = os.path.join(args.build, "cli", "quorvane")
    cli_samples = []
    cli_floors = []
    if os.access(cli, os.X_OK):
        with tempfile.TemporaryDirectory() as tmp:
            inputs_by_group = {}
            for mark, rs in parts.items():
                path = os.path.join(tmp, mark + ".jsonl")
                with open(path, "w") as f:
                    for r in rs:
                        f.write(json.dumps(r) + "\n")
                inputs_by_group[mark] = path
            for _ in range(args.passes):
                seconds, floor_seconds = {}, {}
                for mark, path in inputs_by_group.items():
                    t0 = time.thread_time()
                    floor.run(parts[mark])
                    before = time.thread_time() - t0
                    c0 = children_cpu_seconds()
                    with open(path, "rb") as stdin:
                        subprocess.run([cli, "--jsonl"], stdin=stdin, stdout=subprocess.DEVNULL, check=False,
                                       env=dict(os.environ, HOME=tmp))
                    seconds[mark] = children_cpu_seconds() - c0
                    t0 = time.thread_time()
                    floor.run(parts[mark])
                    floor_seconds[mark] = (before + time.thread_time() - t0) / 2
                cli_samples.append(per_command(seconds, parts))
                cli_floors.append(per_command(floor_seconds, parts))
        cli_result = {label: statistics.median(s[label] for s in cli_samples) for label in LABELS}
        cli_ratio = {label: statistics.median(s[label] / f[label] for s, f in zip(cli_samples, cli_floors))
                     for label in LABELS}
        cli_floor = {label: statistics.median(f[label] for f in cli_floors) for label in LABELS}
        table("quorvane --jsonl (CPU time of the process, start-up included, per command)",
              [("quorvane --jsonl", cli_result, cli_ratio)], cli_floor)
    else:
        cli_ratio = None
        print("no %s: the command's figures are skipped" % cli)
        print()

    # Two and eight threads against one: wall time over all the commands, the
    # same chunks dealt out to the threads in turn.
    everything = [r for mark in GROUPS for r in parts[mark]]
    chunks = [everything[i:i + size] for i in range(0, len(everything), size)]
    print("Throughput of 2 and 8 threads against one (wall time over all %d commands, %d passes; the machine has "
          "%d cores)" % (len(everything), args.thread_passes, os.cpu_count()))
    print()
    print("| call | one thread, us/cmd | two threads, us/cmd | x | eight threads, us/cmd | x |")
    print("|---|---:|---:|---:|---:|---:|")
    speedups = {}
    for name, fn in ((batch_name, run_batch), ("classify", run_classify)):
        times = {1: [], 2: [], 8: []}
        for _ in range(args.thread_passes):
            for n in times:
                times[n].append(wall_seconds_in_threads(fn, chunks, n))
        speedups[name] = {n: statistics.median(a / b for a, b in zip(times[1], times[n])) for n in (2, 8)}
        print("| %s | %.2f | %.2f | %.2fx | %.2f | %.2fx |" % (
            name, statistics.median(times[1]) * 1e6 / len(everything),
            statistics.median(times[2]) * 1e6 / len(everything), speedups[name][2],
            statistics.median(times[8]) * 1e6 / len(everything), speedups[name][8]))
    print()
    sys.stdout.flush()

    # One batch of 100,000 commands against batches of 1,000, each in a
    # process of its own: CPU time per command, and the peak resident memory
    # above the process's after its set-up.
    batch_memory = {}
    for count, per_call in ((100_000, 1_000), (100_000, 100_000)):
        script = BATCH_SCRIPT % {"module": find_module(args.build), "corpus": args.corpus, "count": count,
                                 "per_call": per_call}
        out = subprocess.run([sys.executable, "-c", script], check=True, capture_output=True, text=True).stdout
        batch_memory[per_call] = json.loads(out)
    print("classify_batch of 100,000 commands (the corpus repeated): calls of 1,000: %.2f us/cmd, peak %+.1f MiB; "
          "one call: %.2f us/cmd, peak %+.1f MiB; per command %.2fx"
          % (batch_memory[1_000]["us"], batch_memory[1_000]["peak_mib"], batch_memory[100_000]["us"],
             batch_memory[100_000]["peak_mib"], batch_memory[100_000]["us"] / batch_memory[1_000]["us"]))
    print()

    def target(text, value, limit, at_most=True):
        met = value <= limit if at_most else value >= limit
        print("  %s: %.2fx, target %s %.2fx: %s" % (text, value, "<=" if at_most else ">=", limit,
                                                      "met" if met else "MISSED"))

    print("targets:")
    target("decide against classify in a project, short", decide_ratio["short"], 1.5)
    target("decide against classify in a project, all", decide_ratio["all"], 1.5)
    target("classify_batch, short", ratios[batch_name]["short"], 1.0)
    target("classify_batch, all", ratios[batch_name]["all"], 1.0)
    target("classify, short", ratios["classify"]["short"], 1.3)
    target("classify, all", ratios["classify"]["all"], 1.3)
    if cli_ratio is not None:
        target("quorvane --jsonl, all", cli_ratio["all"], 0.8)
    target("classify_batch, two threads against one", speedups[batch_name][2], 1.8, at_most=False)
    target("classify_batch, eight threads against one", speedups[batch_name][8], 5.0, at_most=False)
    target("classify_batch of 100,000, one call against calls of 1,000",
           batch_memory[100_000]["us"] / batch_memory[1_000]["us"], 1.1)
    print("  classify_batch of 100,000 in one call, peak memory: %.1f MiB, target <= 150 MiB: %s"
          % (batch_memory[100_000]["peak_mib"], "met" if batch_memory[100_000]["peak_mib"] <= 150 else "MISSED"))
    sys.stdout.flush()

    if args.rss_calls > 0:
        n = len(rows)
        start = rss_kib()
        checkpoints = {args.rss_calls // 10: "10%", args.rss_calls // 2: "50%"}
        seen = {}
        t0 = time.monotonic()
        for i in range(args.rss_calls):
            classify(rows[i % n])
            if i in checkpoints:
                seen[checkpoints[i]] = rss_kib()
        print()
        print("resident memory over %d classify calls (%.0f s): start %d KiB, after 10%% %d KiB, after 50%% %d KiB, "
              "end %d KiB" % (args.rss_calls, time.monotonic() - t0, start, seen.get("10%", -1), seen.get("50%", -1),
                              rss_kib()))


if __name__ == "__main__":
    main()
