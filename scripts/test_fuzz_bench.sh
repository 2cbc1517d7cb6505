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

source "$here/scripts/packages.sh"
install_missing "fuzz and bench" clang-14 libclang-rt-14-dev nlohmann-json3-dev libyaml-cpp-dev libbenchmark-dev

targets=(analyze rules paths bash config scan_shell_script scan_github_workflow scan_gitlab_ci scan_dockerfile
         scan_makefile scan_package_json scan_circle_ci scan_azure_pipelines scan_buildkite scan_taskfile
         scan_cirrus_ci scan_pre_commit scan_dev_container scan_vscode_tasks scan_jenkinsfile scan_justfile
         scan_tox_ini)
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
