#!/usr/bin/env python3
"""Times the Python module per command over the benchmark corpus, beside the
parse floor of the same run, and watches resident memory over a long loop.

    python3.12 bench/bench_module.py [--build build/release] [--passes 5] [--rss-calls 1000000]

The floor comes from the benchmark binary (`quorvane_bench --floor-only`),
run before and after the module passes; its median is the figure used.
All times are CPU time of the calling thread (time.thread_time), medians of
the passes; the machines are shared, so wall time would count other
processes' work.
"""

import argparse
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
GROUPS = (("all", None), ("no '|'", "n"), ("pipelines", "p"))


def read_rows(path):
    with open(path, "rb") as f:
        data = f.read().decode("utf-8")
    return [row.replace(NEWLINE_MARK, "\n") for row in data.split("\n")[:-1]]


def find_module(build):
    found = sorted(glob.glob(os.path.join(build, "**", "quorvane*.so"), recursive=True))
    if not found:
        sys.exit("no quorvane extension module under %s: build it first" % build)
    return os.path.dirname(found[0])


def run_floor(binary, corpus, passes):
    out = subprocess.run([binary, "--floor-only", "--passes=%d" % passes, "--corpus=" + corpus],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def rss_kib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return -1


def time_groups(fn, groups_rows, passes):
    """Per-command CPU microseconds of fn(rows) for each group, median of passes."""
    per = {name: [] for name in groups_rows}
    for _ in range(passes):
        for name, rows in groups_rows.items():
            t0 = time.thread_time()
            fn(rows)
            per[name].append((time.thread_time() - t0) * 1e6 / max(1, len(rows)))
    return {name: statistics.median(v) for name, v in per.items()}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--corpus", default=os.path.join(HERE, "corpus.txt"))
    ap.add_argument("--passes", type=int, default=5)
    ap.add_argument("--batch-size", type=int, default=100)
    ap.add_argument("--rss-calls", type=int, default=1_000_000)
    args = ap.parse_args()

    sys.path.insert(0, find_module(args.build))
    import quorvane  # noqa: E402

    binary = os.path.join(args.build, "bench", "quorvane_bench")
    rows = read_rows(args.corpus)
    floor_before = run_floor(binary, args.corpus, args.passes)
    marks = floor_before["groups"]
    if len(marks) != len(rows):
        sys.exit("the floor binary saw %d rows, this script %d" % (len(marks), len(rows)))
    groups_rows = {label: [r for r, m in zip(rows, marks) if mark is None or m == mark] for label, mark in GROUPS}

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
    texts = {label: [json.dumps(classify(r), separators=(",", ":"), ensure_ascii=False) for r in rs]
             for label, rs in groups_rows.items()}

    def run_loads(label):
        loads = json.loads
        def run(_rs):
            for t in texts[label]:
                loads(t)
        return run

    results = {}
    for name, fn in (("classify", run_classify), ("risk_score", run_risk_score),
                     ("classify_batch (%d a call)" % size, run_batch)):
        fn(groups_rows["all"][:200])  # warm
        results[name] = time_groups(fn, groups_rows, args.passes)
    results["json.loads of a result"] = {label: time_groups(run_loads(label), {label: groups_rows[label]}, args.passes)[label]
                                         for label in groups_rows}
    floor_after = run_floor(binary, args.corpus, args.passes)
    floor = {
        "all": statistics.median([floor_before["all_us"], floor_after["all_us"]]),
        "no '|'": statistics.median([floor_before["no_pipe_us"], floor_after["no_pipe_us"]]),
        "pipelines": statistics.median([floor_before["pipeline_us"], floor_after["pipeline_us"]]),
    }

    print("corpus: %d commands (%d without '|', %d pipelines); %d passes, median; CPU microseconds per command"
          % (len(rows), len(groups_rows["no '|'"]), len(groups_rows["pipelines"]), args.passes))
    print("floor before/after the module passes (all): %.2f / %.2f" % (floor_before["all_us"], floor_after["all_us"]))
    print()
    print("| call | all | x floor | no '|' | x floor | pipelines | x floor |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    print("| floor (quorvane_bench --floor-only) | %.2f | 1.00x | %.2f | 1.00x | %.2f | 1.00x |"
          % (floor["all"], floor["no '|'"], floor["pipelines"]))
    for name, per in results.items():
        cells = []
        for label, _ in GROUPS:
            cells.append("%.2f | %.2fx" % (per[label], per[label] / floor[label]))
        print("| %s | %s |" % (name, " | ".join(cells)))
    print()
    ratio_batch = results["classify_batch (%d a call)" % size]["all"] / floor["all"]
    ratio_classify = results["classify"]["all"] / floor["all"]
    print("targets: classify_batch <= 1.6x floor: %s (%.2fx); classify <= 1.8x: %s (%.2fx)"
          % ("met" if ratio_batch <= 1.6 else "MISSED", ratio_batch,
             "met" if ratio_classify <= 1.8 else "MISSED", ratio_classify))

    if args.rss_calls > 0:
        rows_all = groups_rows["all"]
        n = len(rows_all)
        start = rss_kib()
        marks_at = {args.rss_calls // 10: "10%", args.rss_calls // 2: "50%"}
        seen = {}
        t0 = time.monotonic()
        for i in range(args.rss_calls):
            classify(rows_all[i % n])
            if i in marks_at:
                seen[marks_at[i]] = rss_kib()
        print()
        print("resident memory over %d classify calls (%.0f s): start %d KiB, after 10%% %d KiB, after 50%% %d KiB, end %d KiB"
              % (args.rss_calls, time.monotonic() - t0, start, seen.get("10%", -1), seen.get("50%", -1), rss_kib()))


if __name__ == "__main__":
    main()
