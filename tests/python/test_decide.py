"""quorvane.decide: the decision layer's answer as a dictionary."""

import os
import unittest

import quorvane
from support import IsolatedTestCase

PROJECT = {"cwd": "/work/p", "project_root": "/work/p", "home_dir": "/home/u"}


class Decide(IsolatedTestCase):
    def test_answers_with_five_keys_in_order(self):
        cases = [("git status", "allow", "allowance:git status"), ("npm test", "ask", "guard:not-understood"),
                 ("echo x >> ~/.bashrc", "deny", "guard:redirect-write"), ("bash -c 'rm -rf ~'", "deny", "nested")]
        for command, decision, rule in cases:
            with self.subTest(command=command):
                result = quorvane.decide(command, PROJECT)
                analysis = quorvane.classify(command, PROJECT)
                self.assertEqual(list(result), ["decision", "reason", "rule", "score", "level"])
                self.assertEqual((result["decision"], result["rule"]), (decision, rule))
                self.assertEqual((result["score"], result["level"]), (analysis["score"], analysis["level"]))
                # An allow gives the decision's own reason; an ask or a deny
                # also what the analysis found.
                found = f"{analysis['reason']} (score {analysis['score']}, {analysis['level']})"
                self.assertEqual(result["reason"].endswith(found), decision != "allow", result["reason"])

    def test_thresholds_are_keyword_only(self):
        self.assertEqual(quorvane.decide("npm test", PROJECT, allow_up_to=40)["decision"], "allow")
        self.assertEqual(quorvane.decide("npm test", deny_from=40)["decision"], "deny")
        self.assertEqual(quorvane.decide("rm -rf build", allow_up_to=100, deny_from=101)["decision"], "allow")
        cases = [(lambda: quorvane.decide("ls", None, 20), TypeError),
                 (lambda: quorvane.decide("ls", allow_up_to="20"), TypeError),
                 (lambda: quorvane.decide("ls", allow_up_to=101), ValueError),
                 (lambda: quorvane.decide("ls", allow_up_to=-1), ValueError),
                 (lambda: quorvane.decide("ls", deny_from=102), ValueError),
                 (lambda: quorvane.decide(b"ls"), TypeError),
                 (lambda: quorvane.decide("ls", [("cwd", "/")]), TypeError)]
        for call, error in cases:
            with self.subTest(error=error):
                self.assertRaises(error, call)

    def test_commands_over_max_bytes_are_not_analysed_and_never_allowed(self):
        long = "echo " + "a" * 70000
        cases = [({}, "ask"), ({"allow_up_to": 100}, "ask"), ({"deny_from": 80}, "deny"),
                 ({"max_bytes": 70005}, "allow")]
        for options, decision in cases:
            with self.subTest(options=options):
                self.assertEqual(quorvane.decide(long, PROJECT, **options)["decision"], decision)
        self.assertEqual(quorvane.decide(long), {
            "decision": "ask", "reason": "command too long to analyse (70005 bytes, more than 65536)",
            "rule": "max-bytes", "score": 80, "level": "danger"})
        self.assertEqual(quorvane.decide("ls -la", max_bytes=5)["rule"], "max-bytes")
        self.assertRaises(ValueError, quorvane.decide, "ls", max_bytes=-1)
        self.assertRaises(TypeError, quorvane.decide, "ls", max_bytes="5")

    def test_rules_file_of_the_context_is_applied(self):
        root = self.make_dir()
        with open(os.path.join(root, ".quorvane.toml"), "w") as rules:
            rules.write('[[overrides]]\ncommand = "ls"\nscore = 95\n')
        self.assertEqual(quorvane.decide("ls", {"cwd": root, "project_root": root})["decision"], "deny")
        self.assertEqual(quorvane.decide("ls", PROJECT)["decision"], "allow")


if __name__ == "__main__":
    unittest.main()
