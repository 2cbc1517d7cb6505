"""Policy rules as quorvane.decide sees them: the user's file and the
project's, trust, and what a broken file costs."""

import os
import unittest

import quorvane
from support import IsolatedTestCase, stderr_of


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(content)
    return path


class PolicyRulesTest(IsolatedTestCase):
    def setUp(self):
        super().setUp()
        self.project = self.make_dir()
        self.context = {"cwd": self.project, "project_root": self.project, "home_dir": self.home}
        self.user_file = os.path.join(self.home, ".config", "quorvane", "rules.toml")
        self.project_file = os.path.join(self.project, ".quorvane.toml")

    def decide(self, command):
        return stderr_of(lambda: quorvane.decide(command, self.context))

    def test_layers_and_trust(self):
        write(self.project_file, 'allow = ["npm test"]\nblock = ["terraform destroy"]\n')
        write(self.user_file, 'allow = ["make *"]\n')
        cases = [("npm test", "ask", "guard:not-understood"), ("make -j4", "allow", "allow:make *"),
                 ("sudo terraform destroy", "deny", "block:terraform destroy")]
        for command, decision, rule in cases:
            with self.subTest(command=command, trusted=False):
                result, err = self.decide(command)
                self.assertEqual((result["decision"], result["rule"]), (decision, rule))
                self.assertEqual(err, "")
        write(self.user_file, f'trusted_projects = ["{self.project}"]\n')
        result, _ = self.decide("npm test")
        self.assertEqual((result["decision"], result["rule"]), ("allow", "allow:npm test"))

    def test_broken_user_file_allows_nothing_and_says_so(self):
        write(self.user_file, 'block = ["curl"\n')
        result, err = self.decide("ls")
        self.assertEqual((result["decision"], result["rule"]), ("ask", "guard:broken-rules"))
        self.assertEqual(err, f"quorvane: failed to parse {self.user_file}: invalid TOML or rule format\n"
                              f"quorvane: {self.user_file}:1:17: Error while parsing array: encountered end-of-file\n"
                              f"quorvane: no rule of {self.user_file} applies, its block and ask rules included; "
                              "nothing is allowed until it is mended\n")

    def test_warnings_once_per_call_and_the_analysis_unchanged(self):
        write(self.project_file, 'alow = ["ls"]\n[[overrides]]\ncommand = "ls"\nscore = 60\n')
        result, err = self.decide("ls")
        self.assertEqual(err, f"quorvane: warning: {self.project_file}:1: unknown key 'alow' ignored\n")
        # The score ranks risk; ls is understood as only reading all the same.
        self.assertEqual((result["decision"], result["score"]), ("allow", 60))
        # classify reads the same file and reports nothing about the key.
        analysis, err = stderr_of(lambda: quorvane.classify("ls", self.context))
        self.assertEqual((analysis["score"], err), (60, ""))


if __name__ == "__main__":
    unittest.main()
