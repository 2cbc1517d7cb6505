# The one place that finds the CPython 3.12 interpreter to build for: an
# interpreter named by QUORVANE_PYTHON, else pyenv's 3.12.1 (the real
# interpreter, not its shim), else python3.12 on PATH. Sourced by the build
# scripts, it sets and exports QUORVANE_PYTHON; run (as the CMake build does
# when no -DPython3_EXECUTABLE is given), it prints the interpreter's path.
if [[ -z "${QUORVANE_PYTHON:-}" ]]; then
    if command -v pyenv >/dev/null 2>&1 && QUORVANE_PYTHON=$(PYENV_VERSION=3.12.1 pyenv which python3.12 2>/dev/null); then
        :
    else
        QUORVANE_PYTHON=$(command -v python3.12 || true)
    fi
fi
if [[ -z "${QUORVANE_PYTHON:-}" || ! -x "$QUORVANE_PYTHON" ]]; then
    echo "no CPython 3.12 found: set QUORVANE_PYTHON to its interpreter" >&2
    exit 1
fi
if ! "$QUORVANE_PYTHON" -c 'import sys; sys.exit(sys.implementation.name != "cpython" or sys.version_info[:2] != (3, 12))' 2>/dev/null; then
    found=$("$QUORVANE_PYTHON" -c 'import platform; print(platform.python_implementation(), platform.python_version())' 2>/dev/null) || found="not a working Python"
    echo "QUORVANE_PYTHON=$QUORVANE_PYTHON is $found: the module is built for CPython 3.12 only; set QUORVANE_PYTHON to a CPython 3.12 interpreter" >&2
    exit 1
fi
export QUORVANE_PYTHON
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
    printf '%s\n' "$QUORVANE_PYTHON"
fi
