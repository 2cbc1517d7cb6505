"""Helpers shared by the module's tests: stderr capture and a private HOME."""

import contextlib
import os
import shutil
import tempfile
import unittest

RESULT_KEYS = [
    "command", "score", "level", "quick_decision", "reason", "risk_factors",
    "sub_commands", "pipeline_flow", "mitre_mappings", "parse_confidence",
]
SUB_COMMAND_KEYS = [
    "command", "executable", "intent", "targets", "flags", "score", "risk_factors",
    "reversibility", "capabilities",
]


@contextlib.contextmanager
def captured_stderr():
    """Collects what the process writes to file descriptor 2."""
    captured = []
    with tempfile.TemporaryFile() as sink:
        saved = os.dup(2)
        try:
            os.dup2(sink.fileno(), 2)
            yield captured
        finally:
            os.dup2(saved, 2)
            os.close(saved)
            sink.seek(0)
            captured.append(sink.read().decode("utf-8", "surrogateescape"))


def stderr_of(call):
    """Runs call() and returns (its result, what it wrote to stderr)."""
    with captured_stderr() as text:
        result = call()
    return result, text[0]


class IsolatedTestCase(unittest.TestCase):
    """Each test runs with HOME pointing at an empty directory of its own, so
    that no rules file of the person running the tests takes part."""

    def setUp(self):
        self._saved_home = os.environb.get(b"HOME")
        self.home = self.make_dir()
        os.environ["HOME"] = self.home

    def tearDown(self):
        if self._saved_home is None:
            os.environb.pop(b"HOME", None)
        else:
            os.environb[b"HOME"] = self._saved_home

    def make_dir(self):
        path = tempfile.mkdtemp(prefix="quorvane-test-")
        self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        return path

