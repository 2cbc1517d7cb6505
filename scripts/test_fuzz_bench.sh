#!/usr/bin/env bash
# Keeps the fuzz targets and the benchmarks building, which the test suite
# does not: builds the fuzz targets (the `fuzz` preset, clang) and runs each
# once over its seed corpus, where every input must keep the invariants, then
# builds the benchmarks (the `release` preset). Nothing is fuzzed and nothing
# is timed: scripts/fuzz.sh fuzzes, bench/README.md tells how to measure.
# Installs clang when it is missing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
source "$here/scripts/python.sh"
jobs=$(nproc)

missing=()
for p in clang-14 libclang-rt-14-dev nlohmann-json3-dev libbenchmark-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "fuzz and bench: installing ${missing[*]}" >&2
    sudo_cmd=(); [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

targets=(analyze rules paths)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target "${targets[@]/#/fuzz_}"
seeds=build/fuzz/seeds
"$QUORVANE_PYTHON" fuzz/make_seeds.py "$seeds" >/dev/null
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
for target in "${targets[@]}"; do
    # -runs=0: every seed once, then stop.
    if ! log=$("build/fuzz/fuzz/fuzz_$target" -runs=0 -timeout=10 -rss_limit_mb=4096 "$seeds/$target" 2>&1); then
        printf '%s\n' "$log" >&2
        echo "fuzz and bench: fuzz_$target fails on its seeds" >&2
        exit 1
    fi
    echo "fuzz_$target: $(grep -o 'INITED.*' <<<"$log" | head -n 1)"
done

cmake --preset release -DPython3_EXECUTABLE="$QUORVANE_PYTHON" >/dev/null
cmake --build --preset release -j "$jobs" --target quorvane_bench quorvane_bench_floor
