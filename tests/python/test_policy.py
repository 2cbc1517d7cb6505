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


class ChangedFiles(IsolatedTestCase):
    """What a rules file or the git configuration said is kept between calls
    and read again once the file changes: rewritten in place with the same
    size and the same modification time, replaced by another file, or
    rewritten right after it was written (the file system's clock ticks
    coarsely: two writes within a few milliseconds may leave the same
    status, so a file written just now is read on every call)."""

    OLD = 1_000_000_000  # a modification time long past: the file has settled

    def setUp(self):
        super().setUp()
        self.project = self.make_dir()
        self.context = {"cwd": self.project, "project_root": self.project, "home_dir": self.home}

    @staticmethod
    def first_write(how):
        return "just written" if how == "just written" else "in place"

    def change(self, path, content, how):
        if how == "replaced":
            write(path + ".new", content)
            os.utime(path + ".new", (self.OLD, self.OLD))
            os.replace(path + ".new", path)
            return
        write(path, content)
        if how == "in place":
            os.utime(path, (self.OLD, self.OLD))

    def test_a_changed_rules_file_is_read_again(self):
        path = os.path.join(self.project, ".quorvane.toml")
        rules = 'block = ["{1}"]\n[[overrides]]\ncommand = "ls"\nscore = {0}\n'
        for how in ("in place", "replaced", "just written"):
            with self.subTest(how=how):
                self.change(path, rules.format(61, "curl"), self.first_write(how))
                for _ in range(2):
                    self.assertEqual(quorvane.classify("ls", self.context)["score"], 61)
                    self.assertEqual(quorvane.decide("curl x", self.context)["rule"], "block:curl")
                self.change(path, rules.format(72, "wget"), how)
                self.assertEqual(quorvane.classify("ls", self.context)["score"], 72)
                self.assertEqual(quorvane.decide("wget x", self.context)["rule"], "block:wget")
                self.assertNotEqual(quorvane.decide("curl x", self.context)["rule"], "block:curl")
                os.remove(path)
                self.assertEqual(quorvane.classify("ls", self.context)["score"], quorvane.classify("ls")["score"])

    def test_a_changed_hooks_path_is_read_again(self):
        config = os.path.join(self.project, ".git", "config")
        for how in ("in place", "replaced", "just written"):
            with self.subTest(how=how):
                self.change(config, "[core]\n\thooksPath = hooks-a\n", self.first_write(how))
                for _ in range(2):
                    self.assertEqual(quorvane.decide("echo x > hooks-a/pre-commit", self.context)["decision"], "deny")
                self.change(config, "[core]\n\thooksPath = hooks-b\n", how)
                self.assertEqual(quorvane.decide("echo x > hooks-b/pre-commit", self.context)["decision"], "deny")
                self.assertNotEqual(quorvane.decide("echo x > hooks-a/pre-commit", self.context)["decision"],
                                    "deny")


if __name__ == "__main__":
    unittest.main()
