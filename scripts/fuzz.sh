#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan + UBSan + coverage), refreshes the seed
# corpora from the test suites and runs one target.
#
#   scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options...]
#
# TARGET is analyze, rules, paths, config (the readers of tools' configuration
# files and git's index) or a reader of quorvane scan (scan_shell_script,
# scan_github_workflow, scan_gitlab_ci, scan_dockerfile, scan_makefile,
# scan_package_json, scan_circle_ci, scan_azure_pipelines, scan_buildkite,
# scan_taskfile, scan_cirrus_ci, scan_pre_commit, scan_dev_container,
# scan_vscode_tasks, scan_jenkinsfile, scan_justfile, scan_tox_ini); SECONDS defaults to 60. The working
# corpus is build/fuzz/corpus/TARGET (it grows across runs); crashing inputs
# land in build/fuzz/artifacts/. Runs one process at low priority. Installs
# clang when it is missing.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
target=${1:?usage: scripts/fuzz.sh analyze|rules|paths [SECONDS] [libFuzzer options...]}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))

source "$here/scripts/packages.sh"
install_missing fuzz clang-14 libclang-rt-14-dev nlohmann-json3-dev libyaml-cpp-dev python3

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j2 --target "fuzz_$target"

seeds=build/fuzz/seeds
corpus=build/fuzz/corpus/$target
mkdir -p "$corpus" build/fuzz/artifacts
python3 fuzz/make_seeds.py "$seeds" >&2

dict=()
case "$target" in
    analyze) dict=(-dict=fuzz/shell.dict) ;;
    rules) dict=(-dict=fuzz/toml.dict) ;;
esac
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
exec nice -n 10 "build/fuzz/fuzz/fuzz_$target" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/artifacts/$target-" \
    "$@" "$corpus" "$seeds/$target"
