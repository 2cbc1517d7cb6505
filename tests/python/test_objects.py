"""The analyses the module builds as dictionaries equal, over the command
files, what json.loads gives for the JSON text of the same analyses (the
command's --jsonl output): the same keys in the same order, the same types
and values."""

import json
import os
import pathlib
import subprocess
import unittest

import quorvane
from support import IsolatedTestCase

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
FILES = ["bench/corpus.txt", "bench/short.txt", "bench/pathological.txt",
         "tests/data/everyday_commands.txt", "tests/data/dangerous_commands.txt"]
NEWLINE_MARK = "\u2424"
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")


def corpus():
    commands = []
    for name in FILES:
        if SANITIZED and name == "bench/pathological.txt":
            continue  # outsized shapes: minutes under the sanitizer
        for line in (ROOT / name).read_text(encoding="utf-8").splitlines():
            if name.startswith("tests/") and (not line.strip() or line.startswith("#")):
                continue
            commands.append(line.replace(NEWLINE_MARK, "\n"))
    for path in sorted((ROOT / "tests/data/adversarial").glob("*")):
        if path.is_file():
            commands.extend(line for line in path.read_text(encoding="utf-8", errors="replace").splitlines()
                            if line.strip() and not line.startswith("#"))
    if SANITIZED:
        commands = commands[::7]
    return commands


def differences(built, loaded, where="result"):
    """The places where two values differ in type, key order or value."""
    if type(built) is not type(loaded):
        return [f"{where}: {type(built).__name__} against {type(loaded).__name__}"]
    if isinstance(built, dict):
        if list(built) != list(loaded):
            return [f"{where}: keys {list(built)} against {list(loaded)}"]
        return [d for key in built for d in differences(built[key], loaded[key], f"{where}[{key!r}]")]
    if isinstance(built, list):
        if len(built) != len(loaded):
            return [f"{where}: {len(built)} items against {len(loaded)}"]
        return [d for i, (b, l) in enumerate(zip(built, loaded)) for d in differences(b, l, f"{where}[{i}]")]
    return [] if built == loaded else [f"{where}: {built!r} against {loaded!r}"]


@unittest.skipUnless(os.environ.get("QUORVANE_BIN"), "needs the command (QUORVANE_BIN)")
class DirectObjects(IsolatedTestCase):
    CONTEXT = {"cwd": "/home/dev/project/src", "project_root": "/home/dev/project", "home_dir": "/home/dev",
               "protected_paths": ["/home/dev/project/secrets"], "shell": "zsh"}
    OPTIONS = ["--cwd", "/home/dev/project/src", "--project-root", "/home/dev/project", "--home-dir", "/home/dev",
               "--protect", "/home/dev/project/secrets", "--shell", "zsh"]

    def json_route(self, commands, options):
        lines = "".join(json.dumps(command) + "\n" for command in commands)
        run = subprocess.run([os.environ["QUORVANE_BIN"], *options, "--jsonl"], input=lines.encode(),
                             capture_output=True, timeout=600)
        self.assertEqual(run.stderr, b"")
        return [json.loads(line) for line in run.stdout.decode().splitlines()]

    def test_built_dictionaries_equal_the_json_route_over_the_command_files(self):
        commands = corpus()
        self.assertGreater(len(commands), 1000)
        for context, options in ((None, []), (self.CONTEXT, self.OPTIONS)):
            with self.subTest(context=context is not None):
                loaded = self.json_route(commands, options)
                self.assertEqual(len(loaded), len(commands))
                batch = quorvane.classify_batch(commands, context)
                found = [d for i, (b, l) in enumerate(zip(batch, loaded)) for d in differences(b, l, f"[{i}]")]
                self.assertEqual(found[:5], [])
                step = 1 if SANITIZED else 13
                for i in range(0, len(commands), step):
                    self.assertEqual(differences(quorvane.classify(commands[i], context), loaded[i]), [],
                                     commands[i][:80])

    def test_results_do_not_share_their_containers(self):
        first, second = quorvane.classify_batch(["rm -rf /tmp/x", "rm -rf /tmp/x"])
        self.assertEqual(first, second)
        first["sub_commands"][0]["intent"].append("changed")
        first["risk_factors"].clear()
        self.assertEqual(second, quorvane.classify("rm -rf /tmp/x"))


if __name__ == "__main__":
    unittest.main()
