#!/usr/bin/env bash
# Builds everything (installing what is missing) and runs the whole test suite,
# then runs it again under AddressSanitizer and UndefinedBehaviorSanitizer,
# then builds the fuzz targets and the benchmarks and runs each fuzz target
# over its seeds.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
# A warning in our own code fails the build here.
QUORVANE_WARNINGS_AS_ERRORS=ON scripts/setup.sh >/dev/null
ctest --preset default -j "$(nproc)"
scripts/test_sanitizers.sh
scripts/test_fuzz_bench.sh
