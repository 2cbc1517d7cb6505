#!/usr/bin/env bash
# Builds the test tree (installing what is missing) and runs the whole test
# suite, then runs it again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then builds the fuzz targets and the benchmarks
# and runs each fuzz target over its seeds.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"

packages=(cmake g++ make lld libgtest-dev libgmock-dev libbenchmark-dev libicu-dev
          libtomlplusplus-dev nlohmann-json3-dev libyaml-cpp-dev nodejs npm openssl patch
          python3-jsonschema)
source "$here/scripts/packages.sh"
install_missing test "${packages[@]}"
source "$here/scripts/python.sh"

# A warning in our own code fails the build here.
cmake --preset default -DPython3_EXECUTABLE="$QUORVANE_PYTHON" -DQUORVANE_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build --preset default -j "$(nproc)"
ctest --preset default -j "$(nproc)"
scripts/test_sanitizers.sh
scripts/test_fuzz_bench.sh
