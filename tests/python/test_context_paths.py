"""Context values a person gets wrong: paths as os.PathLike, a single path
for protected_paths, the shell as a path ("/bin/zsh", the value of $SHELL).

decide reads its context strictly (a value of the wrong type raises
TypeError naming the key; the shell counts by its base name); classify keeps
ignoring values of the wrong type and the exact "zsh", and takes os.PathLike
wherever a path is meant.
"""

import os
import pathlib
import unittest

import quorvane
from support import IsolatedTestCase


class FsPath:
    """An os.PathLike that is not a pathlib path."""

    def __init__(self, value):
        self.value = value

    def __fspath__(self):
        if isinstance(self.value, Exception):
            raise self.value
        return self.value


class PathLikeContext(IsolatedTestCase):
    def setUp(self):
        super().setUp()
        self.root = self.make_dir()
        with open(os.path.join(self.root, ".quorvane.toml"), "w") as rules:
            rules.write('block = ["ls"]\n[[overrides]]\ncommand = "ls"\nscore = 95\n')

    def test_decide_and_classify_take_path_like_where_a_path_is_meant(self):
        # A dropped project root would drop its block rule and its override.
        for make in (str, pathlib.Path, pathlib.PurePosixPath, FsPath):
            with self.subTest(path=make.__name__):
                context = {"cwd": make(self.root), "project_root": make(self.root)}
                self.assertEqual(quorvane.decide("ls", context)["rule"], "block:ls")
                self.assertEqual(quorvane.classify("ls", context)["score"], 95)
                self.assertEqual(quorvane.classify_batch(["ls"], context)[0]["score"], 95)
        protected = {"cwd": "/srv", "protected_paths": ["/srv/app.conf", pathlib.Path("/srv/keys")]}
        target = quorvane.classify("cat /srv/keys", protected)["sub_commands"][0]["targets"][0]
        self.assertEqual(target["sensitivity"], "protected")
        self.assertEqual(quorvane.decide("echo x > /srv/keys", protected)["decision"], "deny")
        home = quorvane.classify("cat ~/notes", {"home_dir": pathlib.Path("/home/u"), "cwd": "/home/u"})
        self.assertEqual(home, quorvane.classify("cat ~/notes", {"home_dir": "/home/u", "cwd": "/home/u"}))

    def test_decide_refuses_values_of_the_wrong_type_naming_the_key(self):
        cases = [
            ({"cwd": 5}, "'cwd' must be str or os.PathLike of str, not int"),
            ({"project_root": b"/p"}, "'project_root' must be str or os.PathLike of str, not bytes"),
            ({"home_dir": FsPath(b"/home/u")}, "'home_dir' must be str or os.PathLike of str, not FsPath"),
            ({"protected_paths": "/srv/keys"}, "'protected_paths' must be a sequence of paths"),
            ({"protected_paths": pathlib.Path("/srv/keys")}, "'protected_paths' must be a sequence of paths"),
            ({"protected_paths": {"/srv/keys"}}, "'protected_paths' must be a sequence of str or os.PathLike, not set"),
            ({"protected_paths": ["/srv/a", 5]}, "'protected_paths' item 1 must be str or os.PathLike of str, not int"),
            ({"shell": pathlib.Path("/bin/zsh")}, "'shell' must be str, not PosixPath"),
        ]
        for context, message in cases:
            with self.subTest(context=context):
                with self.assertRaises(TypeError) as raised:
                    quorvane.decide("ls", context)
                self.assertIn("decide() context " + message, str(raised.exception))

    def test_classify_ignores_values_of_the_wrong_type(self):
        plain = quorvane.classify("cat /srv/keys", {"cwd": "/srv"})
        for context in ({"protected_paths": "/srv/keys"}, {"protected_paths": pathlib.Path("/srv/keys")},
                        {"protected_paths": [pathlib.Path("/srv/keys"), 5]}, {"home_dir": FsPath(b"/home/u")},
                        {"project_root": 5, "shell": pathlib.Path("zsh")}):
            with self.subTest(context=context):
                self.assertEqual(quorvane.classify("cat /srv/keys", {"cwd": "/srv", **context}), plain)

    def test_none_counts_as_missing_and_fspath_errors_propagate(self):
        self.assertEqual(quorvane.decide("ls", {"cwd": None, "protected_paths": None, "shell": None}),
                         quorvane.decide("ls", {}))
        for call in (quorvane.decide, quorvane.classify):
            with self.subTest(function=call.__name__):
                with self.assertRaisesRegex(ValueError, "no path here"):
                    call("ls", {"cwd": FsPath(ValueError("no path here"))})


class ShellByName(IsolatedTestCase):
    def test_decide_takes_the_base_name_classify_the_exact_name(self):
        zsh_only = "echo =python"  # a zsh equals expansion: a pattern only under zsh
        exact = quorvane.decide(zsh_only, {"shell": "zsh"})
        self.assertEqual(exact["rule"], "guard:pattern")
        for shell in ("/bin/zsh", "/usr/local/bin/zsh"):
            with self.subTest(shell=shell):
                self.assertEqual(quorvane.decide(zsh_only, {"shell": shell}), exact)
                self.assertEqual(quorvane.classify(zsh_only, {"shell": shell})["score"], 0)
        self.assertEqual(quorvane.decide(zsh_only, {"shell": "/bin/bash"})["decision"], "allow")
        self.assertEqual(quorvane.decide(zsh_only, {"shell": "/bin/zsh-5.9"})["decision"], "allow")
        self.assertGreater(quorvane.classify(zsh_only, {"shell": "zsh"})["score"], 20)


if __name__ == "__main__":
    unittest.main()
