#!/usr/bin/env bash
# Builds the engine, the tests and the Python module with AddressSanitizer and
# UndefinedBehaviorSanitizer (the `asan` preset, build/asan) and runs the whole
# C++ and Python suite under them. Leak checking is on for the C++ tests.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
source "$here/scripts/python.sh"

cmake --preset asan -DPython3_EXECUTABLE="$QUORVANE_PYTHON" >/dev/null
cmake --build --preset asan -j "$(nproc)"
ctest --preset asan -j "$(nproc)"
