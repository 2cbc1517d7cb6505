"""Process-level tests of quorvane scan: the output forms, the exit status
with --fail-on and --baseline, SARIF checked against the SARIF 2.1.0 schema,
and files that cannot be scanned.

QUORVANE_BIN names the command; SARIF_PYTHON an interpreter that imports
jsonschema (Debian's python3 with python3-jsonschema); SARIF_SCHEMA the schema.
"""

import json
import re
import os
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ.get("QUORVANE_BIN", "quorvane")
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "data", "scan_repo")
SCHEMA = os.environ.get("SARIF_SCHEMA", os.path.join(HERE, "..", "data", "sarif", "sarif-schema-2.1.0.json"))
SARIF_PYTHON = os.environ.get("SARIF_PYTHON", "/usr/bin/python3")

VALIDATE = """
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
log = json.load(sys.stdin)
errors = sorted(jsonschema.Draft4Validator(schema).iter_errors(log), key=str)
for error in errors[:5]:
    print(list(error.path), error.message)
sys.exit(1 if errors else 0)
"""


def run(args, cwd=None, env=None):
    environment = dict(os.environ, HOME=tempfile.gettempdir())
    environment.pop("NO_COLOR", None)
    environment.update(env or {})
    proc = subprocess.run([BIN, "scan", *args], capture_output=True, cwd=cwd, env=environment, timeout=120)
    return proc.returncode, proc.stdout.decode("utf-8"), proc.stderr.decode("utf-8", "replace")


class ScanTestCase(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.realpath(tempfile.mkdtemp(prefix="quorvane-scan-cli-"))
        self.repo = os.path.join(self.dir, "repo")
        shutil.copytree(FIXTURE, self.repo, symlinks=True)
        os.mkdir(os.path.join(self.repo, ".git"))

    def tearDown(self):
        for root, dirs, _ in os.walk(self.dir):
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        shutil.rmtree(self.dir, ignore_errors=True)

    def write(self, relative, data):
        path = os.path.join(self.repo, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())
        return path


class OutputTest(ScanTestCase):
    def test_text_form_groups_by_file_in_line_order(self):
        status, out, err = run(["."], cwd=self.repo)
        self.assertEqual(status, 1, err)
        self.assertEqual(err, "")
        lines = [line for line in out.splitlines() if line and not line.startswith("    ")]
        self.assertIn(".github/workflows/triage.yml:16:31  critical  -  deny  script injection: "
                      "github.event.issue.title is written into the script", out)
        self.assertIn("Makefile:5:2  critical  90  deny  ", out)
        self.assertNotIn("\x1b[", out)  # not a terminal
        files = [line.split(":")[0] for line in lines[:-1]]
        self.assertEqual(files, sorted(files, key=files.index))  # each file's lines together
        self.assertEqual(len(set(files)), 11)
        self.assertTrue(lines[-1].startswith("40 findings in 49 commands of 11 files"), lines[-1])

    def test_jsonl_has_one_record_per_command_and_injection(self):
        status, out, err = run(["--format", "jsonl", "."], cwd=self.repo)
        self.assertEqual(status, 1, err)
        records = [json.loads(line) for line in out.splitlines()]
        self.assertEqual(len(records), 49 + 3)
        curl = next(r for r in records if r["file"] == "package.json" and r["line"] == 6)
        self.assertEqual((curl["column"], curl["kind"], curl["finding"]), (21, "package-json", "blocked-command"))
        self.assertEqual(curl["analysis"]["level"], "critical")
        self.assertEqual(curl["decision"]["decision"], "deny")
        self.assertRegex(curl["fingerprint"], "^[0-9a-f]{16}$")
        injection = next(r for r in records if r.get("expression"))
        self.assertEqual(injection["finding"], "script-injection")

    def test_fail_on_and_baseline(self):
        self.assertEqual(run(["--fail-on", "never", "."], cwd=self.repo)[0], 0)
        _, out, _ = run(["--format", "jsonl", "."], cwd=self.repo)
        records = [json.loads(line) for line in out.splitlines()]
        blocking = [r["fingerprint"] for r in records
                    if r["finding"] in ("blocked-command", "script-injection")]
        baseline = os.path.join(self.dir, "baseline")
        with open(baseline, "w") as f:
            f.write("# accepted\n" + "\n".join(blocking) + "\n")
        status, out, err = run(["--baseline", baseline, "."], cwd=self.repo)
        self.assertEqual(status, 0, out + err)
        self.assertIn("(%d in the baseline)" % len(blocking), out)
        self.assertEqual(run(["--baseline", baseline, "--fail-on", "risky", "."], cwd=self.repo)[0], 1)
        # Usage errors and a missing path.
        for args in (["--fail-on", "sometimes", "."], ["--format", "xml", "."], [], ["--baseline", "/nonexistent", "."]):
            self.assertEqual(run(args, cwd=self.repo)[0], 3, args)
        status, _, err = run(["no-such-dir"], cwd=self.repo)
        self.assertEqual(status, 3)
        self.assertIn("no-such-dir", err)

    def test_sarif_is_valid_and_stable(self):
        status, out, err = run(["--format", "sarif", "."], cwd=self.repo)
        self.assertEqual(status, 1, err)
        proc = subprocess.run([SARIF_PYTHON, "-c", VALIDATE, SCHEMA], input=out.encode(), capture_output=True,
                              timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stdout.decode() + proc.stderr.decode())
        log = json.loads(out)
        run_ = log["runs"][0]
        rules = run_["tool"]["driver"]["rules"]
        self.assertEqual(len({r["id"] for r in rules}), len(rules))
        self.assertTrue(all(r["help"]["text"] for r in rules))
        self.assertEqual(run_["originalUriBaseIds"]["SRCROOT"]["uri"], "file://" + self.repo + "/")
        by_rule = {}
        for result in run_["results"]:
            self.assertEqual(rules[result["ruleIndex"]]["id"], result["ruleId"])
            location = result["locations"][0]["physicalLocation"]
            self.assertEqual(location["artifactLocation"]["uriBaseId"], "SRCROOT")
            by_rule.setdefault(result["ruleId"], []).append(
                (location["artifactLocation"]["uri"], location["region"]["startLine"], result["level"]))
        self.assertIn((".github/workflows/triage.yml", 16, "error"), by_rule["script-injection"])
        self.assertIn(("scripts/deploy.sh", 2, "warning"), by_rule["risky-command"])
        # The same findings from a subdirectory's scan carry the same fingerprints.
        _, sub, _ = run(["--format", "sarif", "scripts"], cwd=self.repo)
        prints = {r["partialFingerprints"]["quorvaneFindingHash/v1"] for r in run_["results"]}
        sub_results = json.loads(sub)["runs"][0]["results"]
        self.assertTrue(sub_results)
        for result in sub_results:
            self.assertIn(result["partialFingerprints"]["quorvaneFindingHash/v1"], prints)
            self.assertTrue(result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"].startswith("scripts/"))


class BadInputTest(ScanTestCase):
    def test_each_bad_file_is_named_and_the_scan_goes_on(self):
        os.symlink("missing-target.sh", os.path.join(self.repo, "scripts", "dangling.sh"))
        unreadable = self.write("scripts/secret.sh", "rm -rf /\n")
        os.chmod(unreadable, 0)
        self.write(".github/workflows/broken.yml", "jobs:\n  a: [1, 2\n  b: {\n")
        self.write("scripts/binary.sh", b"\x7fELF\x02\x01\x01\x00\x00\x00rm -rf /\n")
        big = self.write("scripts/huge.sh", b"")
        with open(big, "wb") as f:
            line = b"echo " + b"x" * 1019 + b"\n"
            for _ in range(50 * 1024):
                f.write(line)
        os.symlink("loop-b.sh", os.path.join(self.repo, "scripts", "loop-a.sh"))
        os.symlink("loop-a.sh", os.path.join(self.repo, "scripts", "loop-b.sh"))
        os.symlink("..", os.path.join(self.repo, "scripts", "up"))  # a directory link: not followed
        os.mkfifo(os.path.join(self.repo, "scripts", "pipe.sh"))  # never opened
        status, out, err = run(["--format", "jsonl", "."], cwd=self.repo)
        self.assertEqual(status, 1, err)
        expected = {
            "scripts/dangling.sh": "No such file",
            ".github/workflows/broken.yml": "not valid YAML (line 3",
            "scripts/binary.sh": "binary",
            "scripts/huge.sh": "larger than",
            "scripts/loop-a.sh": "symbolic link loop",
            "scripts/loop-b.sh": "symbolic link loop",
        }
        if os.geteuid() != 0:  # root reads any file
            expected["scripts/secret.sh"] = "Permission denied"
        for path, message in expected.items():
            self.assertRegex(err, "quorvane scan: %s: .*%s" % (re.escape(path), re.escape(message)))
        self.assertNotIn("pipe.sh", err)
        files = {json.loads(line)["file"] for line in out.splitlines()}
        self.assertIn("scripts/deploy.sh", files)
        self.assertIn(".github/workflows/triage.yml", files)
        self.assertFalse(any(f.startswith("scripts/up/") for f in files))


if __name__ == "__main__":
    unittest.main()
