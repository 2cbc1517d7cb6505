#!/usr/bin/env python3
"""Times the Python module per command over the benchmark corpus, beside the
parse floor measured in the same process, and watches resident memory over a
long loop of calls.

    python3.12 bench/bench_module.py [--build build/release] [--passes 5] [--rss-calls 1000000]

The floor (new parser, parse, walk of every node, release) comes from the
benchmark's own library, bench/libquorvane_bench_floor.so, loaded through
ctypes: it never goes through the module. Each pass times, for each group of
commands (no "|", other, pipelines), a floor run over the group and then
every module call over the same group, so that the floor and the calls share
the process's heap and caches and the machine's load of the moment.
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
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
NEWLINE_MARK = "\u2424"
LABELS = ("all", "no '|'", "pipelines")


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
        self.lib.quorvane_bench_has_pipeline.restype = ctypes.c_int
        self.lib.quorvane_bench_has_pipeline.argtypes = [ctypes.c_char_p, ctypes.c_size_t]
        self.arrays = {}

    def has_pipeline(self, row):
        data = row.encode("utf-8")
        return self.lib.quorvane_bench_has_pipeline(data, len(data)) != 0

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
    total = sum(len(rows) for rows in parts.values())
    return {"all": sum(seconds.values()) * 1e6 / total,
            "no '|'": seconds["n"] * 1e6 / max(1, len(parts["n"])),
            "pipelines": seconds["p"] * 1e6 / max(1, len(parts["p"]))}


def binary_floor(binary, corpus):
    out = subprocess.run([binary, "--floor-only", "--passes=1", "--corpus=" + corpus],
                         check=True, capture_output=True, text=True).stdout
    f = json.loads(out)
    return {"all": f["all_us"], "no '|'": f["no_pipe_us"], "pipelines": f["pipeline_us"]}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--corpus", default=os.path.join(HERE, "corpus.txt"))
    ap.add_argument("--passes", type=int, default=5)
    ap.add_argument("--batch-size", type=int, default=100)
    ap.add_argument("--rss-calls", type=int, default=1_000_000)
    ap.add_argument("--floor-from-binary", action="store_true")
    args = ap.parse_args()

    sys.path.insert(0, find_module(args.build))
    import quorvane  # noqa: E402

    floor = Floor(args.build)
    rows = read_rows(args.corpus)
    parts = {"n": [], "o": [], "p": []}
    for row in rows:
        parts["n" if "|" not in row else "p" if floor.has_pipeline(row) else "o"].append(row)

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

    # json.loads alone, on texts shaped like the module's own (compact, non-ASCII kept).
    texts = {mark: [json.dumps(classify(r), separators=(",", ":"), ensure_ascii=False) for r in rs]
             for mark, rs in parts.items()}
    def run_loads(ts):
        loads = json.loads
        for t in ts:
            loads(t)

    calls = (("classify", run_classify), ("risk_score", run_risk_score),
             ("classify_batch (%d a call)" % size, run_batch), ("json.loads of a result", run_loads))
    inputs = {"json.loads of a result": texts}

    for name, fn in calls:  # warm
        fn(inputs.get(name, parts)["n"][:200])
    floor.run(parts["n"][:200])

    floors = []
    samples = {name: [] for name, _ in calls}
    for _ in range(args.passes):
        if args.floor_from_binary:
            floors.append(binary_floor(os.path.join(args.build, "bench", "quorvane_bench"), args.corpus))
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

    print("corpus: %d commands (%d without '|', %d pipelines, %d other); %d passes; CPU microseconds per command"
          % (len(rows), len(parts["n"]), len(parts["p"]), len(parts["o"]), args.passes))
    print("floor %s; floor of each pass (all): %s" % (
        "from quorvane_bench --floor-only" if args.floor_from_binary else "in this process, before each group",
        ", ".join("%.2f" % f["all"] for f in floors)))
    print()
    print("| call | all | x floor | no '|' | x floor | pipelines | x floor |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    print("| floor | %.2f | 1.00x | %.2f | 1.00x | %.2f | 1.00x |"
          % (floor_median["all"], floor_median["no '|'"], floor_median["pipelines"]))
    for name, per in results.items():
        cells = ["%.2f | %.2fx" % (per[label], ratios[name][label]) for label in LABELS]
        print("| %s | %s |" % (name, " | ".join(cells)))
    print()
    ratio_batch = ratios["classify_batch (%d a call)" % size]["all"]
    ratio_classify = ratios["classify"]["all"]
    print("targets: classify_batch <= 1.6x floor: %s (%.2fx); classify <= 1.8x: %s (%.2fx)"
          % ("met" if ratio_batch <= 1.6 else "MISSED", ratio_batch,
             "met" if ratio_classify <= 1.8 else "MISSED", ratio_classify))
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
