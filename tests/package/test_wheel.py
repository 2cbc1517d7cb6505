"""The package as a user gets it: the wheel built by pip through the in-tree
backend without a package index, installed into a fresh virtual environment,
used from there and uninstalled again.

QUORVANE_SOURCE_DIR names the source tree, QUORVANE_VERSION the project's
version; the wheel is built in QUORVANE_WHEEL_BUILD_DIR (a build of the
`wheel` preset that is reused from run to run)."""

import base64
import csv
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

SOURCE = Path(os.environ["QUORVANE_SOURCE_DIR"])
VERSION = os.environ["QUORVANE_VERSION"]
BUILD_DIR = os.environ["QUORVANE_WHEEL_BUILD_DIR"]


def offline_environment():
    """No package index, no extra wheel locations, no pip configuration and
    no module path of the build tree."""
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("PIP_", "PYTHON")) and k != "VIRTUAL_ENV"}
    env.update(PIP_NO_INDEX="1", PIP_CONFIG_FILE=os.devnull, PIP_DISABLE_PIP_VERSION_CHECK="1",
               PIP_NO_CACHE_DIR="1", PYTHONDONTWRITEBYTECODE="1")
    return env


def run(*command, env, cwd=None):
    done = subprocess.run([str(part) for part in command], env=env, cwd=cwd,
                          capture_output=True, text=True)
    if done.returncode != 0:
        raise AssertionError(f"{command} exited with {done.returncode}:\n{done.stdout}\n{done.stderr}")
    return done.stdout


def record_hash(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def has_symbol_table(path):
    # A stripped file's section names no longer include it.
    return b"\0.symtab\0" in path.read_bytes()


class WheelTest(unittest.TestCase):
    def test_wheel_builds_offline_installs_runs_and_uninstalls(self):
        env = offline_environment()
        with tempfile.TemporaryDirectory(prefix="quorvane-wheel-test-") as tmp:
            tmp = Path(tmp)
            venv = tmp / "venv"
            run(sys.executable, "-m", "venv", venv, env=env)
            python, bindir = venv / "bin" / "python", venv / "bin"

            # pip with build isolation, as `pip wheel .` runs it.
            run(python, "-m", "pip", "wheel", "--no-deps", "-w", tmp / "dist",
                "--config-settings", f"build-dir={BUILD_DIR}", SOURCE, env=env)
            wheels = list((tmp / "dist").iterdir())
            self.assertEqual(len(wheels), 1)
            wheel = wheels[0]
            self.assertRegex(wheel.name, rf"^quorvane-{re.escape(VERSION)}-cp312-cp312-linux_\w+\.whl$")

            dist_info = f"quorvane-{VERSION}.dist-info"
            with zipfile.ZipFile(wheel) as archive:
                names = archive.namelist()
                module = [n for n in names if re.fullmatch(r"quorvane\.cpython-312-[\w-]+\.so", n)]
                self.assertEqual(len(module), 1, names)
                self.assertEqual(sorted(names), sorted(module + [
                    "quorvane.pyi", "py.typed", f"quorvane-{VERSION}.data/scripts/quorvane",
                    f"{dist_info}/METADATA", f"{dist_info}/WHEEL", f"{dist_info}/RECORD"]))
                # Every file but RECORD itself is listed once with its hash and size.
                rows = list(csv.reader(io.StringIO(archive.read(f"{dist_info}/RECORD").decode())))
                self.assertEqual(sorted(row[0] for row in rows), sorted(names))
                for path, digest, size in rows:
                    if path == f"{dist_info}/RECORD":
                        self.assertEqual((digest, size), ("", ""))
                        continue
                    data = archive.read(path)
                    self.assertEqual((digest, size), (record_hash(data), str(len(data))), path)
                metadata = archive.read(f"{dist_info}/METADATA").decode()
                self.assertIn(f"\nVersion: {VERSION}\n", metadata)
                self.assertIn("\nRequires-Python: ==3.12.*\n", metadata)
                self.assertIn("\nTag: cp312-cp312-linux_", archive.read(f"{dist_info}/WHEEL").decode())

            # The same build installed by CMake under a user-level prefix: the
            # command stripped without asking, the module in the prefix's
            # site directory, where the interpreter's user site finds it.
            prefix = tmp / "prefix"
            run("cmake", "--install", BUILD_DIR, "--prefix", prefix, env=env)
            self.assertFalse(has_symbol_table(prefix / "bin" / "quorvane"))
            site = prefix / "lib" / "python3.12" / "site-packages"
            self.assertEqual(sorted(p.name for p in site.iterdir()), sorted(["py.typed", "quorvane.pyi"] + module))
            # A virtual environment's interpreter has no user site: probe with
            # the interpreter it was made from.
            user_probe = "import quorvane; print(quorvane.__file__)"
            base = getattr(sys, "_base_executable", sys.executable)
            self.assertEqual(run(base, "-c", user_probe, env={**env, "PYTHONUSERBASE": str(prefix)},
                                 cwd=tmp).strip(), str(site / module[0]))

            before = set(venv.rglob("*"))
            run(python, "-m", "pip", "install", wheel, env=env)

            # Imported from the environment, not from the build tree.
            probe = ("import json, quorvane; r = quorvane.classify('rm -rf /'); "
                     "print(json.dumps([quorvane.__version__, quorvane.__file__, r['level'], r['score']]))")
            version, path, level, score = json.loads(run(python, "-c", probe, env=env, cwd=tmp))
            self.assertEqual(version, VERSION)
            self.assertTrue(Path(path).is_relative_to(venv), path)
            self.assertEqual((level, score), ("critical", 100))
            self.assertTrue(list(Path(path).parent.glob("quorvane.pyi")))
            self.assertTrue(list(Path(path).parent.glob("py.typed")))

            command = bindir / "quorvane"
            self.assertEqual(run(command, "--version", env=env), f"quorvane {VERSION}\n")
            self.assertEqual(json.loads(run(command, "ls", env=env))["level"], "safe")
            self.assertFalse(has_symbol_table(command))

            run(python, "-m", "pip", "uninstall", "-y", "quorvane", env=env)
            left = {p for p in set(venv.rglob("*")) - before if "__pycache__" not in p.parts}
            self.assertEqual(left, set())
            self.assertFalse(command.exists())

    def test_other_interpreters_get_a_clear_message(self):
        # The backend's first hook, called as pip calls it, from a Python
        # that is not 3.12 (the system's, when it has one).
        others = [exe for exe in {shutil.which("python3.11"), "/usr/bin/python3"}
                  if exe and os.access(exe, os.X_OK)]
        hook = ("import sys; sys.path.insert(0, sys.argv[1]); import quorvane_build; "
                "quorvane_build.get_requires_for_build_wheel()")
        checked = 0
        for exe in others:
            version = subprocess.run([exe, "-c", "import sys; print('%d.%d' % sys.version_info[:2])"],
                                     capture_output=True, text=True).stdout.strip()
            if version in ("", "3.12"):
                continue
            done = subprocess.run([exe, "-c", hook, SOURCE / "python" / "backend"],
                                  capture_output=True, text=True)
            self.assertNotEqual(done.returncode, 0)
            self.assertIn(f"quorvane: the module is built for CPython 3.12 only, and this is cpython {version}.",
                          done.stderr)
            checked += 1
        if not checked:
            self.skipTest("no Python other than 3.12 here")
