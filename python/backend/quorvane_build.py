"""The build backend named by pyproject.toml (PEP 517), kept in the tree.

`pip install .` and `pip wheel .` call it. It builds the module and the
command with CMake (the `wheel` preset: release flags without tests and
benchmarks, in build/wheel unless the `build-dir` config setting names
another directory), lets `cmake --install` stage the stripped files, and
writes the wheel itself:

    quorvane-<version>-cp312-cp312-<platform>.whl
        quorvane.cpython-312-<arch>.so, quorvane.pyi, py.typed
        quorvane-<version>.data/scripts/quorvane
        quorvane-<version>.dist-info/METADATA, WHEEL, RECORD

It uses the standard library only, so pip needs nothing from a package index
to run it. The version is the one of `project()` in CMakeLists.txt, which the
module and the command are built with too.
"""

import base64
import csv
import hashlib
import io
import os
import re
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import tomllib
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
# Fixed entry times make the same files give the same wheel.
ZIP_TIME = (1980, 1, 1, 0, 0, 0)


def _check_interpreter():
    if sys.implementation.name != "cpython" or sys.version_info[:2] != (3, 12):
        found = f"{sys.implementation.name} {sys.version.split()[0]}"
        raise SystemExit(
            f"quorvane: the module is built for CPython 3.12 only, and this is {found} "
            f"({sys.executable}); run pip with a CPython 3.12 interpreter")


def _project():
    project = tomllib.loads((ROOT / "pyproject.toml").read_text(encoding="utf-8"))["project"]
    cmake_lists = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(quorvane VERSION ([0-9][^\s)]*)", cmake_lists)
    if not match:
        raise SystemExit("quorvane: no version in CMakeLists.txt's project()")
    return project, match.group(1)


def _metadata(project, version):
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {version}",
        f"Summary: {project['description']}",
        f"Requires-Python: {project['requires-python']}",
        "Description-Content-Type: text/markdown",
    ]
    readme = (ROOT / project["readme"]).read_text(encoding="utf-8")
    return "\n".join(lines) + "\n\n" + readme


def _platform_tag():
    return re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())


def _run(command):
    print("+", " ".join(command), flush=True)
    subprocess.run(command, cwd=ROOT, check=True)


def _build_and_stage(build_dir, stage):
    # The interpreter pip runs may be a virtual environment's; CMake is given
    # the one it was made from, so that the build directory keeps one
    # interpreter whichever environment builds the wheel.
    python = os.path.realpath(getattr(sys, "_base_executable", sys.executable))
    _run(["cmake", "--preset", "wheel", "-B", str(build_dir), f"-DPython3_EXECUTABLE={python}"])
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
    _run(["cmake", "--build", str(build_dir), "-j", jobs])
    _run(["cmake", "--install", str(build_dir), "--prefix", str(stage), "--strip"])


def _record_hash(data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=")
    return "sha256=" + digest.decode("ascii")


def _add(archive, name, data, executable=False):
    info = zipfile.ZipInfo(name, ZIP_TIME)
    info.external_attr = (0o100755 if executable else 0o100644) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    archive.writestr(info, data)


def get_requires_for_build_wheel(config_settings=None):
    _check_interpreter()
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    _check_interpreter()
    project, version = _project()
    name = project["name"]
    tag = f"cp312-cp312-{_platform_tag()}"
    dist_info = f"{name}-{version}.dist-info"
    build_dir = Path((config_settings or {}).get("build-dir") or ROOT / "build" / "wheel")
    wheel_name = f"{name}-{version}-{tag}.whl"

    with tempfile.TemporaryDirectory(prefix="quorvane-wheel-") as stage:
        stage = Path(stage)
        _build_and_stage(build_dir.resolve(), stage)
        package_dir = next(stage.rglob("quorvane.pyi")).parent
        contents = [(path.name, path) for path in sorted(package_dir.iterdir())]
        contents.append((f"{name}-{version}.data/scripts/quorvane", stage / "bin" / "quorvane"))

        records = []
        with zipfile.ZipFile(Path(wheel_directory) / wheel_name, "w") as archive:
            def add(arcname, data, executable=False):
                _add(archive, arcname, data, executable)
                records.append((arcname, _record_hash(data), str(len(data))))

            for arcname, path in contents:
                add(arcname, path.read_bytes(), os.access(path, os.X_OK))
            add(f"{dist_info}/METADATA", _metadata(project, version).encode("utf-8"))
            wheel = (f"Wheel-Version: 1.0\nGenerator: quorvane_build\n"
                     f"Root-Is-Purelib: false\nTag: {tag}\n")
            add(f"{dist_info}/WHEEL", wheel.encode("utf-8"))
            record = io.StringIO()
            writer = csv.writer(record, lineterminator="\n")
            writer.writerows(records)
            writer.writerow((f"{dist_info}/RECORD", "", ""))
            _add(archive, f"{dist_info}/RECORD", record.getvalue().encode("utf-8"))
    return wheel_name


def build_sdist(sdist_directory, config_settings=None):
    project, version = _project()
    base = f"{project['name']}-{version}"
    # The files under version control, as `git archive` would take them.
    listed = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, check=True,
                            capture_output=True).stdout.decode("utf-8").split("\0")
    files = sorted(name for name in listed if name and (ROOT / name).is_file())
    sdist_name = f"{base}.tar.gz"
    with tarfile.open(Path(sdist_directory) / sdist_name, "w:gz", format=tarfile.PAX_FORMAT) as archive:
        for name in files:
            archive.add(ROOT / name, f"{base}/{name}", recursive=False)
        pkg_info = _metadata(project, version).encode("utf-8")
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        info.size = len(pkg_info)
        info.mode = 0o644
        archive.addfile(info, io.BytesIO(pkg_info))
    return sdist_name
