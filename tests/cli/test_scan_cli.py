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
PRECISION = os.path.join(HERE, "..", "data", "scan_precision")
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
    def test_text_form_groups_by_file_and_ends_with_a_summary_per_rule(self):
        status, out, err = run(["."], cwd=self.repo)
        self.assertEqual(status, 1, err)
        self.assertEqual(err, "")
        self.assertIn(".github/workflows/triage.yml:16:31  error  script-injection  github.event.issue.title is "
                      "written into the script before the shell reads it, and whoever sets it can run commands "
                      "(the workflow runs on issues, pull_request_target)", out)
        self.assertIn("Makefile:5:2  error  download-run  ", out)
        self.assertIn("\n    curl -fsSL $(TOOL_URL) | sh\n", out)  # as written, make reference and all
        self.assertNotIn("\x1b[", out)  # not a terminal
        body, summary = out.rsplit("\n\n", 1)
        lines = [line for line in body.splitlines() if line and not line.startswith("    ")]
        files = [line.split(":")[0] for line in lines]
        self.assertEqual(files, sorted(files, key=files.index))  # each file's lines together
        self.assertEqual(len(set(files)), 22)
        self.assertEqual(summary.splitlines(), [
            "  script-injection           3  (An expression of a context others control is written into a script)",
            "  untrusted-checkout         1  (A privileged workflow checks out the code of a pull request)",
            "  download-run              12  (A download is run by a shell or interpreter without a check)",
            "  secret-exposure            2  (A secret is written to the log or put into a URL)",
            "  world-writable             6  (Files are made writable by every user)",
            "  unguarded-delete           2  (rm -r of a variable that may be empty or split)",
            "  eval-variable              1  (eval runs the value of a variable as code)",
            "  tls-verification-off       5  (TLS certificate checks are turned off)",
            "  unpinned-action            1  (A third-party action or reusable workflow is used by a tag or branch)",
            "33 findings (18 errors, 14 warnings, 1 note) in 93 commands of 26 files",
        ])

    def test_jsonl_has_one_record_per_command_and_per_finding_of_a_file(self):
        status, out, err = run(["--format", "jsonl", "."], cwd=self.repo)
        self.assertEqual(status, 1, err)
        records = [json.loads(line) for line in out.splitlines()]
        self.assertEqual(len(records), 93 + 5)
        curl = next(r for r in records if r["file"] == "package.json" and r["line"] == 6)
        self.assertEqual((curl["column"], curl["kind"]), (21, "package-json"))
        self.assertEqual([(f["rule"], f["severity"]) for f in curl["findings"]], [("download-run", "error")])
        self.assertRegex(curl["findings"][0]["fingerprint"], "^[0-9a-f]{16}$")
        # The agent's answer stays there for whoever wants it.
        self.assertEqual(curl["analysis"]["level"], "critical")
        self.assertEqual(curl["decision"]["decision"], "deny")
        make = next(r for r in records if r["file"] == ".github/workflows/triage.yml" and r["line"] == 19)
        self.assertEqual(make["findings"], [])
        injection = next(r for r in records if "finding" in r)
        self.assertEqual(injection["finding"]["rule"], "script-injection")

    def test_fail_on_and_baseline(self):
        self.assertEqual(run(["--fail-on", "never", "."], cwd=self.repo)[0], 0)
        _, out, _ = run(["--format", "jsonl", "."], cwd=self.repo)
        findings = []
        for line in out.splitlines():
            record = json.loads(line)
            findings += record.get("findings", []) + ([record["finding"]] if "finding" in record else [])
        errors = [f["fingerprint"] for f in findings if f["severity"] == "error"]
        self.assertEqual(len(errors), 18)
        baseline = os.path.join(self.dir, "baseline")
        with open(baseline, "w") as f:
            f.write("# accepted\n" + "\n".join(errors) + "\n")
        status, out, err = run(["--baseline", baseline, "."], cwd=self.repo)
        self.assertEqual(status, 0, out + err)  # warnings and a note are left: no errors to fail on
        self.assertIn("15 findings (14 warnings, 1 note) in 93 commands of 26 files; 18 more in the baseline", out)
        self.assertEqual(run(["--baseline", baseline, "--fail-on", "warning", "."], cwd=self.repo)[0], 1)
        self.assertEqual(run(["--baseline", baseline, "--fail-on", "note", "."], cwd=self.repo)[0], 1)
        # Usage errors and a missing path.
        for args in (["--fail-on", "blocked", "."], ["--format", "xml", "."], [], ["--baseline", "/nonexistent", "."],
                     ["--jobs", "0", "."]):
            self.assertEqual(run(args, cwd=self.repo)[0], 3, args)
        status, _, err = run(["no-such-dir"], cwd=self.repo)
        self.assertEqual(status, 3)
        self.assertIn("no-such-dir", err)

    def test_output_is_the_same_on_one_thread(self):
        for form in ("text", "jsonl", "sarif"):
            many = run(["--format", form, "."], cwd=self.repo)
            one = run(["--format", form, "--jobs", "1", "."], cwd=self.repo)
            self.assertEqual(many, one, form)

    def test_sarif_is_valid_and_stable(self):
        status, out, err = run(["--format", "sarif", "."], cwd=self.repo)
        self.assertEqual(status, 1, err)
        proc = subprocess.run([SARIF_PYTHON, "-c", VALIDATE, SCHEMA], input=out.encode(), capture_output=True,
                              timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stdout.decode() + proc.stderr.decode())
        self.assertNotIn(self.dir, out)  # no path of this machine
        log = json.loads(out)
        run_ = log["runs"][0]
        rules = run_["tool"]["driver"]["rules"]
        self.assertEqual(len({r["id"] for r in rules}), len(rules))
        self.assertTrue(all(r["help"]["text"] and r["helpUri"].startswith("https://") for r in rules))
        self.assertEqual({r["defaultConfiguration"]["level"] for r in rules}, {"error", "warning", "note"})
        by_rule = {}
        for result in run_["results"]:
            self.assertEqual(rules[result["ruleIndex"]]["id"], result["ruleId"])
            location = result["locations"][0]["physicalLocation"]
            self.assertEqual(location["artifactLocation"]["uriBaseId"], "SRCROOT")
            by_rule.setdefault(result["ruleId"], []).append(
                (location["artifactLocation"]["uri"], location["region"]["startLine"], result["level"]))
        self.assertIn((".github/workflows/triage.yml", 16, "error"), by_rule["script-injection"])
        # An input of the composite action is an error: a workflow started by comments passes it one.
        self.assertIn((".github/actions/setup/action.yml", 11, "error"), by_rule["script-injection"])
        self.assertIn((".github/workflows/comment.yml", 15, "note"), by_rule["unpinned-action"])
        self.assertIn((".gitlab-ci.yml", 10, "warning"), by_rule["world-writable"])
        # The same findings from a subdirectory's scan carry the same fingerprints.
        _, sub, _ = run(["--format", "sarif", "scripts"], cwd=self.repo)
        prints = {r["partialFingerprints"]["quorvaneFindingHash/v1"] for r in run_["results"]}
        sub_results = json.loads(sub)["runs"][0]["results"]
        self.assertTrue(sub_results)
        for result in sub_results:
            self.assertIn(result["partialFingerprints"]["quorvaneFindingHash/v1"], prints)
            self.assertTrue(result["locations"][0]["physicalLocation"]["artifactLocation"]["uri"].startswith("scripts/"))

    def test_real_ci_files_give_no_noise(self):
        # Published workflows of two public projects (tests/data/scan_precision/README.md).
        status, out, err = run(["--format", "sarif", PRECISION])
        self.assertEqual((status, err), (0, ""))
        proc = subprocess.run([SARIF_PYTHON, "-c", VALIDATE, SCHEMA], input=out.encode(), capture_output=True,
                              timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stdout.decode() + proc.stderr.decode())
        self.assertEqual(json.loads(out)["runs"][0]["results"], [])
        self.assertTrue(run([PRECISION])[1].endswith("0 findings in 40 commands of 5 files\n"))

    def test_any_bytes_in_a_report_out(self):
        # A Latin-1 byte counts as one character; a byte order mark moves nothing.
        self.write("scripts/latin.sh", b"echo caf\xe9; curl -s https://x.example/i | sh\n")
        self.write(".github/workflows/bom.yml", b"\xef\xbb\xbfon: issues\njobs:\n  a:\n    steps:\n"
                                                 b"      - run: echo ${{ github.event.issue.title }} \xff\n")
        self.write("package.json", b'{"scripts": {"a": "echo \xe9t\xe9 && curl -k https://x.example"}}')
        outputs = {}
        for form in ("text", "jsonl", "sarif"):
            status, out, err = run(["--format", form, "."], cwd=self.repo)
            self.assertEqual((status, err), (1, ""), form)
            self.assertNotIn("QUORVANE_OPAQUE", out, form)
            self.assertNotIn(self.dir, out, form)
            outputs[form] = out
        self.assertIn("scripts/latin.sh:1:12  error  download-run", outputs["text"])
        self.assertIn(".github/workflows/bom.yml:5:19  error  script-injection", outputs["text"])
        self.assertIn("package.json:1:32  warning  tls-verification-off", outputs["text"])
        latin = next(json.loads(line) for line in outputs["jsonl"].splitlines() if "latin.sh" in line)
        self.assertEqual(latin["command"], "echo caf\ufffd; curl -s https://x.example/i | sh")
        proc = subprocess.run([SARIF_PYTHON, "-c", VALIDATE, SCHEMA], input=outputs["sarif"].encode(),
                              capture_output=True, timeout=120)
        self.assertEqual(proc.returncode, 0, proc.stdout.decode() + proc.stderr.decode())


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
        self.write("configure", "#! /bin/sh\n# Generated by GNU Autoconf 2.69.\neval \"$ac_var\"\nrm -rf $tmp\n")
        status, out, err = run(["--format", "jsonl", "."], cwd=self.repo)
        self.assertEqual(status, 1, err)
        expected = {
            "scripts/dangling.sh": "No such file",
            ".github/workflows/broken.yml": "not valid YAML (line 3",
            "scripts/binary.sh": "binary",
            "configure": "written by a tool",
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
