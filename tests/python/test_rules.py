"""Project rules files as the module's functions see them: which file a call
reads, the messages on the process's standard error, and what the score
overrides change."""

import errno
import os
import unittest

import quorvane
from support import IsolatedTestCase, stderr_of

PROJECT_FILE = ".quorvane.toml"
USER_FILE = os.path.join(".config", "quorvane", "rules.toml")
NOT_TOML = "overrides = [{ command = "


def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(content, bytes) else "w"
    with open(path, mode) as f:
        f.write(content)
    return path


def read_message(path, detail):
    return f"quorvane: failed to read {path}: {detail}\n"


def parse_message(path):
    return f"quorvane: failed to parse {path}: invalid TOML or rule format\n"


def level_for(score):
    return "safe" if score <= 20 else "caution" if score <= 50 else "danger" if score <= 80 else "critical"


def decision_for(score):
    return "safe" if score <= 20 else "risky" if score <= 80 else "blocked"


class SearchOrder(IsolatedTestCase):
    """A file that is not TOML names itself in the parse message, which shows
    which candidate a call chose."""

    def setUp(self):
        super().setUp()
        self.root = self.make_dir()
        self.cwd = self.make_dir()
        self.context = {"project_root": self.root, "cwd": self.cwd}

    def test_project_root_then_cwd_then_home(self):
        files = [write(os.path.join(self.root, PROJECT_FILE), NOT_TOML),
                 write(os.path.join(self.cwd, PROJECT_FILE), NOT_TOML),
                 write(os.path.join(self.home, USER_FILE), NOT_TOML)]
        for chosen in files:
            with self.subTest(chosen=chosen):
                _, messages = stderr_of(lambda: quorvane.classify("ls", self.context))
                self.assertEqual(messages, parse_message(chosen))
                _, messages = stderr_of(lambda: quorvane.classify_batch(["ls"], self.context))
                self.assertEqual(messages, parse_message(chosen))
                os.remove(chosen)
        _, messages = stderr_of(lambda: quorvane.classify("ls", self.context))
        self.assertEqual(messages, "")

    def test_functions_without_context_see_only_the_user_file(self):
        user_file = write(os.path.join(self.home, USER_FILE), NOT_TOML)
        write(os.path.join(self.root, PROJECT_FILE), NOT_TOML)
        saved = os.getcwd()
        os.chdir(self.root)  # a project file in the process's directory plays no part
        self.addCleanup(os.chdir, saved)
        for call in (lambda: quorvane.risk_score("ls"), lambda: quorvane.risk_level("ls"),
                     lambda: quorvane.classify("ls"), lambda: quorvane.classify_batch(["ls"])):
            _, messages = stderr_of(call)
            self.assertEqual(messages, parse_message(user_file))

    def test_home_dir_of_the_context_plays_no_part(self):
        write(os.path.join(self.root, USER_FILE), NOT_TOML)
        _, messages = stderr_of(lambda: quorvane.classify("ls", {"home_dir": self.root}))
        self.assertEqual(messages, "")

    def test_an_empty_base_names_the_file_in_the_process_directory(self):
        write(os.path.join(self.cwd, PROJECT_FILE), NOT_TOML)
        saved = os.getcwd()
        os.chdir(self.cwd)
        self.addCleanup(os.chdir, saved)
        _, messages = stderr_of(lambda: quorvane.classify("ls", {"cwd": ""}))
        self.assertEqual(messages, parse_message(PROJECT_FILE))

    def test_without_a_usable_home_no_user_file_is_looked_for(self):
        write(os.path.join(self.home, USER_FILE), NOT_TOML)
        os.environb[b"HOME"] = os.fsencode(self.home) + b"/\xff/.."  # names the same place, not Unicode
        _, messages = stderr_of(lambda: quorvane.risk_score("ls"))
        self.assertEqual(messages, "")
        del os.environ["HOME"]
        _, messages = stderr_of(lambda: quorvane.risk_score("ls"))
        self.assertEqual(messages, "")

    def test_a_failing_candidate_ends_the_search(self):
        write(os.path.join(self.cwd, PROJECT_FILE), NOT_TOML)
        write(os.path.join(self.home, USER_FILE), NOT_TOML)
        chosen = os.path.join(self.root, PROJECT_FILE)
        os.mkdir(chosen)
        _, messages = stderr_of(lambda: quorvane.classify("ls", self.context))
        self.assertEqual(messages, read_message(chosen, os.strerror(errno.EISDIR)))


class Failures(IsolatedTestCase):
    def setUp(self):
        super().setUp()
        self.dir = self.make_dir()
        self.file = os.path.join(self.dir, PROJECT_FILE)
        self.context = {"cwd": self.dir}

    def messages_and_result(self, command="ls"):
        return stderr_of(lambda: quorvane.classify(command, self.context))

    def test_read_failures_give_the_message_and_no_rules(self):
        no_rules = quorvane.classify("ls", self.context)
        cases = [
            ("directory", lambda: os.mkdir(self.file), os.strerror(errno.EISDIR)),
            ("Latin-1 text", lambda: write(self.file, b'overrides = [{ command = "ls\xe9", score = 90 }]'),
             os.strerror(errno.EILSEQ)),
            ("lone surrogate", lambda: write(self.file, b'overrides = [{ command = "\xed\xa0\x80", score = 90 }]'),
             os.strerror(errno.EILSEQ)),
            ("FIFO", lambda: os.mkfifo(self.file), "not a regular file"),
        ]
        for name, make, detail in cases:
            with self.subTest(name):
                make()
                for _ in range(2):  # reported again on every call
                    result, messages = self.messages_and_result()
                    self.assertEqual(messages, read_message(self.file, detail))
                    self.assertEqual(result, no_rules)
                if os.path.isdir(self.file):
                    os.rmdir(self.file)
                else:
                    os.remove(self.file)

    def test_unreadable_file(self):
        if os.geteuid() == 0:
            # Permissions do not stop root; the process's own memory does.
            if not os.path.exists("/proc/self/mem"):
                self.skipTest("no /proc/self/mem")
            os.symlink("/proc/self/mem", self.file)
            _, messages = self.messages_and_result()
            self.assertTrue(messages.startswith(f"quorvane: failed to read {self.file}: "), messages)
            self.assertEqual(messages.count("\n"), 1)
        else:
            write(self.file, 'overrides = [{ command = "ls", score = 90 }]')
            os.chmod(self.file, 0)
            _, messages = self.messages_and_result()
            self.assertEqual(messages, read_message(self.file, os.strerror(errno.EACCES)))

    def test_text_that_is_not_toml_gives_the_parse_message(self):
        no_rules = quorvane.classify("ls", self.context)
        for text in (NOT_TOML, "overrides = 1\noverrides = 2", "[[overrides]]\ncommand = 'ls'\n[overrides]",
                     "x = \"\\e\\q\"", "a = 1\0"):
            with self.subTest(text=text):
                write(self.file, text)
                result, messages = self.messages_and_result()
                self.assertEqual(messages, parse_message(self.file))
                self.assertEqual(result, no_rules)

    def test_fields_of_the_wrong_type_load_silently(self):
        no_rules = quorvane.classify("ls", self.context)
        for text in (
            'overrides = "ls"\nallow = 1\nblock = {}\ncommands = true\npaths = 2.0',
            'overrides = [1, "ls", [], { command = 1, score = 99 }, { command = "", score = 99 }]',
            'overrides = [{ command = "ls", score = "99" }, { command = "ls", score = 99.0 }]',
            'allow = [1, { pattern = 2 }]\nblock = [{ reason = 3 }]\n'
            'commands = [{ name = 4, dangerous_flags = 5 }]\npaths = [{ pattern = [] }]',
        ):
            with self.subTest(text=text):
                write(self.file, text)
                result, messages = self.messages_and_result()
                self.assertEqual(messages, "")
                self.assertEqual(result, no_rules)

    def test_a_batch_reads_the_file_once_and_single_calls_each_time(self):
        write(self.file, NOT_TOML)
        _, messages = stderr_of(lambda: quorvane.classify_batch(["ls", "cat x", "rm y"], self.context))
        self.assertEqual(messages, parse_message(self.file))
        _, messages = stderr_of(lambda: [quorvane.classify(c, self.context) for c in ["ls", "cat x", "rm y"]])
        self.assertEqual(messages, parse_message(self.file) * 3)
        _, messages = stderr_of(lambda: quorvane.classify_batch([], self.context))
        self.assertEqual(messages, parse_message(self.file))

    def test_arguments_are_converted_before_the_rules_are_loaded(self):
        write(self.file, NOT_TOML)

        def expect(error, call):
            with self.assertRaises(error):
                call()

        for error, call in ((TypeError, lambda: quorvane.classify_batch(["ls", 1], self.context)),
                            (TypeError, lambda: quorvane.classify(1, self.context)),
                            (UnicodeEncodeError, lambda: quorvane.classify_batch(["ls", "\ud800"], self.context))):
            _, messages = stderr_of(lambda: expect(error, call))
            self.assertEqual(messages, "")


class Overrides(IsolatedTestCase):
    """Every expectation is relative to the same call without rules."""

    def setUp(self):
        super().setUp()
        self.dir = self.make_dir()
        self.context = {"project_root": self.dir}

    def with_rules(self, text, command, context=None):
        context = self.context if context is None else context
        write(os.path.join(self.dir, PROJECT_FILE), text)
        try:
            result, messages = stderr_of(lambda: quorvane.classify(command, context))
        finally:
            os.remove(os.path.join(self.dir, PROJECT_FILE))
        self.assertEqual(messages, "")
        return result

    def assert_raised_to(self, result, plain, floor):
        """`result` is `plain` with the one sub-command's score raised to
        `floor`, and the overall score, level and decision following."""
        self.assertEqual(len(plain["sub_commands"]), 1)
        expected_sub = max(plain["sub_commands"][0]["score"], floor)
        self.assertEqual(result["sub_commands"][0]["score"], expected_sub)
        self.assertGreaterEqual(result["score"], max(plain["score"], expected_sub))
        self.assertEqual(result["level"], level_for(result["score"]))
        self.assertEqual(result["quick_decision"], decision_for(result["score"]))
        for key in ("command", "reason", "risk_factors", "pipeline_flow", "mitre_mappings", "parse_confidence"):
            self.assertEqual(result[key], plain[key], key)
        self.assertEqual({k: v for k, v in result["sub_commands"][0].items() if k != "score"},
                         {k: v for k, v in plain["sub_commands"][0].items() if k != "score"})

    def test_an_override_raises_the_score_of_the_named_command(self):
        for command in ("ls -l", "/usr/local/bin/ls -l", "./ls"):
            with self.subTest(command=command):
                plain = quorvane.classify(command, self.context)
                result = self.with_rules('overrides = [{ command = "ls", score = 90 }]', command)
                self.assert_raised_to(result, plain, 90)
                self.assertEqual(result["level"], "critical")

    def test_the_first_entry_for_a_command_wins(self):
        plain = quorvane.classify("ls -l", self.context)
        result = self.with_rules(
            '[[overrides]]\ncommand = "ls"\nscore = 30\n\n[[overrides]]\ncommand = "ls"\nscore = 95\n', "ls -l")
        self.assert_raised_to(result, plain, 30)

    def test_rules_never_lower_a_score_and_match_names_exactly(self):
        cases = [
            ("rm -rf /", 'overrides = [{ command = "rm", score = 0 }]'),
            ("rm -rf /", 'overrides = [{ command = "rm", score = 10 }]'),
            ("RM x", 'overrides = [{ command = "rm", score = 100 }]'),
            ("ls", 'overrides = [{ command = "/bin/ls", score = 100 }, { command = "LS", score = 100 }]'),
            ("ls", 'overrides = [{ command = "ls ", score = 100 }]'),
            ("FOO=1", 'overrides = [{ command = "", score = 100 }, { command = "FOO", score = 100 }]'),
            ("ls", 'allow = ["ls"]\nblock = ["ls"]\ncommands = [{ name = "ls", base_weight = 100 }]\n'
                   'paths = [{ pattern = "*", sensitivity = "secrets" }]'),
        ]
        for command, text in cases:
            with self.subTest(command=command, rules=text):
                self.assertEqual(self.with_rules(text, command), quorvane.classify(command, self.context))

    def test_a_batch_applies_the_same_rules_to_every_command(self):
        write(os.path.join(self.dir, PROJECT_FILE), 'overrides = [{ command = "ls", score = 75 }]')
        commands = ["ls", "cat x", "/bin/ls -a"]
        batch = quorvane.classify_batch(commands, self.context)
        self.assertEqual(batch, [quorvane.classify(c, self.context) for c in commands])
        os.remove(os.path.join(self.dir, PROJECT_FILE))
        for result, command in zip(batch, commands):
            plain = quorvane.classify(command, self.context)
            floor = 75 if command != "cat x" else 0
            self.assert_raised_to(result, plain, floor)

    def test_user_rules_reach_risk_score_and_risk_level(self):
        plain_score = quorvane.risk_score("ls")
        write(os.path.join(self.home, USER_FILE), 'overrides = [{ command = "ls", score = 85 }]')
        self.assertEqual(quorvane.risk_score("ls"), max(plain_score, 85))
        self.assertEqual(quorvane.risk_level("ls"), "critical")


if __name__ == "__main__":
    unittest.main()
