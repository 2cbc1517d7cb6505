#!/usr/bin/env python3
"""Instruction counts per command, per stage, against the parse floor, under
callgrind: stable figures where timings on a shared machine are not.

    python3 bench/profile.py [--build build/release] [--sample 4] [--top 25] [--keep DIR]

Runs `quorvane_bench --profile` under valgrind's callgrind, which dumps one
profile per stage and group of commands, prints the instructions per command
of every stage with the ratio to the floor, then the functions with the most
inclusive and exclusive instructions in the analyze+json stage, for commands
without "|" and for pipelines.
"""

import argparse
import collections
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
STAGES = ("floor", "floor_patched", "parse_command", "analyze", "analyze+json")


def top_functions(path, inclusive, top):
    """(name, percent) of the costliest functions below the benchmark's own frames."""
    out = subprocess.run(["callgrind_annotate", "--inclusive=%s" % ("yes" if inclusive else "no"), "--threshold=100",
                          "--auto=no", path], check=True, capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        m = re.match(r"\s*[\d,]+ \(\s*([\d.]+)%\)\s+(\S.*)$", line)
        if not m or "PROGRAM TOTALS" in line:
            continue
        pct, name = float(m.group(1)), m.group(2)
        name = re.sub(r" \[[^\]]*\]$", "", name)  # the object file
        name = re.sub(r"^(\?\?\?|[./][^:]*):", "", name)  # the source file
        name = name.replace("std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >", "std::string")
        name = name.replace("std::basic_string_view<char, std::char_traits<char> >", "std::string_view")
        if pct > 99.0 or "run_stage" in name:
            continue
        rows.append((name, pct))
        if len(rows) == top:
            break
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    ap.add_argument("--sample", type=int, default=4, help="profile every K-th corpus row")
    ap.add_argument("--top", type=int, default=25)
    ap.add_argument("--groups", default="no_pipe,long_pipeline,short", help="groups whose top functions are listed")
    ap.add_argument("--keep", help="directory to keep the callgrind files in")
    ap.add_argument("--reuse", help="report on the callgrind files kept in this directory; run nothing")
    args = ap.parse_args()

    binary = os.path.join(args.build, "bench", "quorvane_bench")
    out_dir = args.reuse or args.keep or tempfile.mkdtemp(prefix="quorvane-callgrind-")
    if args.reuse:
        args.keep = args.reuse
    else:
        os.makedirs(out_dir, exist_ok=True)
        for old in glob.glob(os.path.join(out_dir, "cg.out*")):
            os.remove(old)
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + os.path.join(out_dir, "cg.out"),
                        binary, "--profile", "--sample=%d" % args.sample],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    counts = {}  # (stage, group) -> (instructions, commands)
    files = {}
    for path in glob.glob(os.path.join(out_dir, "cg.out.*")):
        trigger = total = None
        with open(path, errors="replace") as f:
            for line in f:
                if line.startswith("desc: Trigger: Client Request: "):
                    trigger = line.split("Client Request: ", 1)[1].strip()
                elif line.startswith("summary:"):
                    # The part's own cost, as callgrind_annotate shows it; a
                    # "totals:" line can hold more than that.
                    total = int(line.split()[1])
                elif line.startswith("totals:") and total is None:
                    total = int(line.split()[1])
        if trigger is None or total is None:
            continue
        stage, group, commands = trigger.rsplit(" ", 2)
        counts[(stage, group)] = (total, int(commands))
        files[(stage, group)] = path

    def per_command(stage, groups):
        ir = sum(counts.get((stage, g), (0, 0))[0] for g in groups)
        n = sum(counts.get((stage, g), (0, 0))[1] for g in groups)
        return ir / n if n else float("nan")

    subsets = (("all", ("no_pipe", "other", "pipeline", "long_pipeline")), ("no '|'", ("no_pipe",)),
               ("pipelines", ("pipeline", "long_pipeline")), ("3+ stages", ("long_pipeline",)), ("short", ("short",)))
    n_all = sum(counts.get(("floor", g), (0, 0))[1] for g in subsets[0][1])  # corpus rows; short apart
    print("callgrind, every %d-th corpus row (%d commands); instructions per command, ratio to the floor\n"
          % (args.sample, n_all))
    print("| stage | " + " | ".join("%s | x floor" % s for s, _ in subsets) + " |")
    print("|---|" + "---:|---:|" * len(subsets))
    for stage in STAGES:
        cells = []
        for _, groups in subsets:
            v, f = per_command(stage, groups), per_command("floor", groups)
            cells.append("%.0f | %.3fx" % (v, v / f))
        print("| %s | %s |" % (stage, " | ".join(cells)))

    if shutil.which("callgrind_annotate"):
        for group in args.groups.split(","):
            path = files.get(("analyze+json", group))
            if path is None:
                continue
            for inclusive in (True, False):
                print("\nanalyze+json, %s: functions by %s instructions, share of the stage (top %d)\n"
                      % (group, "inclusive" if inclusive else "exclusive", args.top))
                for name, pct in top_functions(path, inclusive, args.top):
                    print("%6.2f%%  %s" % (pct, name[:160]))
    if not args.keep:
        shutil.rmtree(out_dir, ignore_errors=True)
    else:
        print("\ncallgrind files in %s" % out_dir)


if __name__ == "__main__":
    sys.exit(main())
