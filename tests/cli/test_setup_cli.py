"""Process-level tests of quorvane setup, quorvane doctor and quorvane rules
suggest: settings files of each agent client before and after (byte for
byte), what doctor finds in them, and allow rules drawn from an audit log.

QUORVANE_BIN names the command; QUORVANE_DATA_DIR the directory of the
everyday and dangerous command lists.
"""

import json
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

BIN = os.path.realpath(os.environ.get("QUORVANE_BIN", "quorvane"))
DATA = os.environ.get("QUORVANE_DATA_DIR", os.path.join(os.path.dirname(__file__), "..", "data"))


def run(args, env, stdin=b"", cwd=None):
    proc = subprocess.run([BIN, *args], input=stdin, capture_output=True, env=env, cwd=cwd, timeout=120)
    return proc.returncode, proc.stdout.decode("utf-8"), proc.stderr.decode("utf-8", "replace")


def write(path, text, mode=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    if mode is not None:
        os.chmod(path, mode)
    return path


def read(path):
    with open(path) as f:
        return f.read()


def list_commands(name):
    """The commands of a list; in an adversarial list, those before its first
    "@" line (the later ones need the state those lines plant)."""
    commands, block = [], None
    for line in read(os.path.join(DATA, name)).split("\n"):
        if line.startswith("@"):
            break
        if block is not None:
            if line == "<<<":
                commands.append("\n".join(block))
                block = None
            else:
                block.append(line)
        elif line == ">>>":
            block = []
        elif line and line[0] not in "#[":
            commands.append(line)
    return commands


class SandboxTestCase(unittest.TestCase):
    """A home directory and a project of their own; no agent variables."""

    def setUp(self):
        self.root = os.path.realpath(tempfile.mkdtemp(prefix="quorvane-setup-"))
        self.addCleanup(shutil.rmtree, self.root, True)
        self.home = os.path.join(self.root, "home")
        self.project = os.path.join(self.root, "proj")
        os.makedirs(self.home)
        os.makedirs(os.path.join(self.project, ".git"))
        self.env = dict(os.environ, HOME=self.home)
        for name in ("CODEX_HOME", "XDG_STATE_HOME", "QUORVANE_LOG", "CLAUDE_PROJECT_DIR", "GEMINI_PROJECT_DIR"):
            self.env.pop(name, None)
        self.log = os.path.join(self.home, ".local/state/quorvane/audit.jsonl")


# The settings files of each client, before and after `quorvane setup`:
# @HOOK@ stands for the hook command setup writes.
OTHER_HOOK = '{"type": "command", "command": "/opt/lint-hook"}'
CASES = {
    "claude": {
        "file": ".claude/settings.json",
        "hook": "@BIN@ hook --log @LOG@ || exit 2",
        "empty": (None, """{
  "hooks": {
    "PreToolUse": [
      {
        "matcher": "Bash",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10
          }
        ]
      }
    ]
  }
}
"""),
        "others": ("""{"model": "x", "hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [%s]}],
 "PostToolUse": [{"matcher": "Write", "hooks": [%s]}]}, "env": {"A": "1"}}""" % (OTHER_HOOK, OTHER_HOOK), """{
  "model": "x",
  "hooks": {
    "PreToolUse": [
      {
        "matcher": "Bash",
        "hooks": [
          {
            "type": "command",
            "command": "/opt/lint-hook"
          }
        ]
      },
      {
        "matcher": "Bash",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10
          }
        ]
      }
    ],
    "PostToolUse": [
      {
        "matcher": "Write",
        "hooks": [
          {
            "type": "command",
            "command": "/opt/lint-hook"
          }
        ]
      }
    ]
  },
  "env": {
    "A": "1"
  }
}
"""),
        # An older quorvane hook, and a second one elsewhere: the first is
        # updated in place (its own keys kept), the other taken out.
        "ours": ("""{"hooks": {"PreToolUse": [
  {"matcher": "Bash", "hooks": [{"type": "command", "command": "quorvane hook", "timeout": 60, "statusMessage": "q"}]},
  {"matcher": "Bash", "hooks": [{"type": "command", "command": "'/old/bin/quorvane' hook --log x"}]}]}}""", """{
  "hooks": {
    "PreToolUse": [
      {
        "matcher": "Bash",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10,
            "statusMessage": "q"
          }
        ]
      }
    ]
  }
}
"""),
    },
    "gemini": {
        "file": ".gemini/settings.json",
        "hook": "@BIN@ hook --format gemini --log @LOG@ || exit 2",
        "empty": (None, """{
  "hooks": {
    "BeforeTool": [
      {
        "matcher": "run_shell_command",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10000
          }
        ]
      }
    ]
  }
}
"""),
        "others": ("""{"security": {"auth": {"selectedType": "gemini-api-key"}},
 "hooks": {"BeforeTool": [{"matcher": "write_file", "hooks": [%s]}]}}""" % OTHER_HOOK, """{
  "security": {
    "auth": {
      "selectedType": "gemini-api-key"
    }
  },
  "hooks": {
    "BeforeTool": [
      {
        "matcher": "write_file",
        "hooks": [
          {
            "type": "command",
            "command": "/opt/lint-hook"
          }
        ]
      },
      {
        "matcher": "run_shell_command",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10000
          }
        ]
      }
    ]
  }
}
"""),
        "ours": ("""{"hooks": {"BeforeTool": [{"matcher": "run_shell_command", "hooks": [
  {"type": "command", "command": "quorvane hook --format gemini", "timeout": 10}]}]}}""", """{
  "hooks": {
    "BeforeTool": [
      {
        "matcher": "run_shell_command",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10000
          }
        ]
      }
    ]
  }
}
"""),
    },
    "codex": {
        "file": ".codex/hooks.json",
        "hook": "@BIN@ hook --format codex --log @LOG@ || exit 2",
        "empty": (None, """{
  "hooks": {
    "PreToolUse": [
      {
        "matcher": "Bash",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10
          }
        ]
      }
    ],
    "PermissionRequest": [
      {
        "matcher": "Bash",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10
          }
        ]
      }
    ]
  }
}
"""),
        "others": ("""{"hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [%s]}]}}""" % OTHER_HOOK, """{
  "hooks": {
    "PreToolUse": [
      {
        "matcher": "Bash",
        "hooks": [
          {
            "type": "command",
            "command": "/opt/lint-hook"
          }
        ]
      },
      {
        "matcher": "Bash",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10
          }
        ]
      }
    ],
    "PermissionRequest": [
      {
        "matcher": "Bash",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10
          }
        ]
      }
    ]
  }
}
"""),
        "ours": ("""{"hooks": {"PermissionRequest": [{"matcher": "Bash", "hooks": [
  {"type": "command", "command": "quorvane hook --format codex"}]}]}}""", """{
  "hooks": {
    "PermissionRequest": [
      {
        "matcher": "Bash",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10
          }
        ]
      }
    ],
    "PreToolUse": [
      {
        "matcher": "Bash",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10
          }
        ]
      }
    ]
  }
}
"""),
    },
    "qwen": {
        "file": ".qwen/settings.json",
        "hook": "@BIN@ hook --format qwen --log @LOG@ || exit 2",
        "empty": (None, """{
  "hooks": {
    "PreToolUse": [
      {
        "matcher": "run_shell_command",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10
          }
        ]
      }
    ]
  }
}
"""),
        "others": ("""{"security": {"auth": {"selectedType": "openai"}}, "hooks": {"PreToolUse": [
  {"matcher": "^run_shell_command$", "hooks": [%s]}]}}""" % OTHER_HOOK, """{
  "security": {
    "auth": {
      "selectedType": "openai"
    }
  },
  "hooks": {
    "PreToolUse": [
      {
        "matcher": "^run_shell_command$",
        "hooks": [
          {
            "type": "command",
            "command": "/opt/lint-hook"
          }
        ]
      },
      {
        "matcher": "run_shell_command",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10
          }
        ]
      }
    ]
  }
}
"""),
        "ours": ("""{"hooks": {"PreToolUse": [{"matcher": "run_shell_command", "hooks": [
  {"type": "command", "command": "quorvane hook --format qwen"}]}]}}""", """{
  "hooks": {
    "PreToolUse": [
      {
        "matcher": "run_shell_command",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10
          }
        ]
      }
    ]
  }
}
"""),
    },
    "copilot": {
        "file": ".copilot/hooks/quorvane.json",
        "hook": "@BIN@ hook --log @LOG@ || exit 2",
        "empty": (None, """{
  "version": 1,
  "hooks": {
    "PreToolUse": [
      {
        "type": "command",
        "bash": "@HOOK@",
        "matcher": "Bash",
        "timeoutSec": 10
      }
    ]
  }
}
"""),
        "others": ("""{"version": 1, "hooks": {"preToolUse": [{"type": "command", "bash": "/opt/lint-hook"}],
 "PreToolUse": [{"type": "command", "bash": "/opt/lint-hook", "matcher": "Bash"}]}}""", """{
  "version": 1,
  "hooks": {
    "preToolUse": [
      {
        "type": "command",
        "bash": "/opt/lint-hook"
      }
    ],
    "PreToolUse": [
      {
        "type": "command",
        "bash": "/opt/lint-hook",
        "matcher": "Bash"
      },
      {
        "type": "command",
        "bash": "@HOOK@",
        "matcher": "Bash",
        "timeoutSec": 10
      }
    ]
  }
}
"""),
        "ours": ("""{"hooks": {"PreToolUse": [{"type": "command", "bash": "quorvane hook", "matcher": "Bash", "cwd": "."},
  {"type": "command", "bash": "/old/quorvane hook", "matcher": "Bash"}]}}""", """{
  "hooks": {
    "PreToolUse": [
      {
        "type": "command",
        "bash": "@HOOK@",
        "matcher": "Bash",
        "cwd": ".",
        "timeoutSec": 10
      }
    ]
  },
  "version": 1
}
"""),
    },
    "auggie": {
        "file": ".augment/settings.json",
        "hook": "@BIN@ hook --format auggie --log @LOG@ || exit 2",
        "empty": (None, """{
  "hooks": {
    "PreToolUse": [
      {
        "matcher": "launch-process",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10000
          }
        ]
      }
    ]
  }
}
"""),
        "others": ("""{"model": "m", "hooks": {"PreToolUse": [{"matcher": ".*", "hooks": [%s]}]}}""" % OTHER_HOOK, """{
  "model": "m",
  "hooks": {
    "PreToolUse": [
      {
        "matcher": ".*",
        "hooks": [
          {
            "type": "command",
            "command": "/opt/lint-hook"
          }
        ]
      },
      {
        "matcher": "launch-process",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10000
          }
        ]
      }
    ]
  }
}
"""),
        "ours": ("""{"hooks": {"PreToolUse": [{"matcher": "launch-process", "hooks": [
  {"type": "command", "command": "quorvane hook --format auggie", "timeout": 60000}]}]}}""", """{
  "hooks": {
    "PreToolUse": [
      {
        "matcher": "launch-process",
        "hooks": [
          {
            "type": "command",
            "command": "@HOOK@",
            "timeout": 10000
          }
        ]
      }
    ]
  }
}
"""),
    },
    "crush": {
        "file": ".config/crush/crush.json",
        "hook": "@BIN@ hook --format crush --log @LOG@ || exit 2",
        "empty": (None, """{
  "hooks": {
    "PreToolUse": [
      {
        "type": "command",
        "command": "@HOOK@",
        "matcher": "bash",
        "timeout": 10
      }
    ]
  }
}
"""),
        "others": ("""{"providers": {"x": {}}, "hooks": {"PreToolUse": [{"name": "lint", "command": "/opt/lint-hook"}]}}""",
                   """{
  "providers": {
    "x": {}
  },
  "hooks": {
    "PreToolUse": [
      {
        "name": "lint",
        "command": "/opt/lint-hook"
      },
      {
        "type": "command",
        "command": "@HOOK@",
        "matcher": "bash",
        "timeout": 10
      }
    ]
  }
}
"""),
        "ours": ("""{"hooks": {"PreToolUse": [{"name": "q", "matcher": "bash", "command": "quorvane hook --format crush"}]}}""",
                 """{
  "hooks": {
    "PreToolUse": [
      {
        "name": "q",
        "matcher": "bash",
        "command": "@HOOK@",
        "type": "command",
        "timeout": 10
      }
    ]
  }
}
"""),
    },
    "cursor": {
        "file": ".cursor/hooks.json",
        "hook": "@BIN@ hook --format cursor --log @LOG@ || exit 2",
        "empty": (None, """{
  "version": 1,
  "hooks": {
    "beforeShellExecution": [
      {
        "command": "@HOOK@"
      }
    ]
  }
}
"""),
        "others": ("""{"version": 1, "hooks": {"beforeShellExecution": [{"command": "/opt/lint-hook"}],
 "afterFileEdit": [{"command": "/opt/lint-hook"}]}}""", """{
  "version": 1,
  "hooks": {
    "beforeShellExecution": [
      {
        "command": "/opt/lint-hook"
      },
      {
        "command": "@HOOK@"
      }
    ],
    "afterFileEdit": [
      {
        "command": "/opt/lint-hook"
      }
    ]
  }
}
"""),
        "ours": ("""{"version": 1, "hooks": {"beforeShellExecution": [{"command": "quorvane hook --format cursor"}]}}""",
                 """{
  "version": 1,
  "hooks": {
    "beforeShellExecution": [
      {
        "command": "@HOOK@"
      }
    ]
  }
}
"""),
    },
}

# What --remove leaves of each settings file of CASES after setup.
REMOVED = {
    "claude": {"empty": "{}\n", "ours": "{}\n", "others": """{
  "model": "x",
  "hooks": {
    "PreToolUse": [
      {
        "matcher": "Bash",
        "hooks": [
          {
            "type": "command",
            "command": "/opt/lint-hook"
          }
        ]
      }
    ],
    "PostToolUse": [
      {
        "matcher": "Write",
        "hooks": [
          {
            "type": "command",
            "command": "/opt/lint-hook"
          }
        ]
      }
    ]
  },
  "env": {
    "A": "1"
  }
}
"""},
    "gemini": {"empty": "{}\n", "ours": "{}\n", "others": """{
  "security": {
    "auth": {
      "selectedType": "gemini-api-key"
    }
  },
  "hooks": {
    "BeforeTool": [
      {
        "matcher": "write_file",
        "hooks": [
          {
            "type": "command",
            "command": "/opt/lint-hook"
          }
        ]
      }
    ]
  }
}
"""},
    "qwen": {"empty": "{}\n", "ours": "{}\n", "others": """{
  "security": {
    "auth": {
      "selectedType": "openai"
    }
  },
  "hooks": {
    "PreToolUse": [
      {
        "matcher": "^run_shell_command$",
        "hooks": [
          {
            "type": "command",
            "command": "/opt/lint-hook"
          }
        ]
      }
    ]
  }
}
"""},
    "copilot": {"empty": "{\n  \"version\": 1\n}\n", "ours": "{\n  \"version\": 1\n}\n", "others": """{
  "version": 1,
  "hooks": {
    "preToolUse": [
      {
        "type": "command",
        "bash": "/opt/lint-hook"
      }
    ],
    "PreToolUse": [
      {
        "type": "command",
        "bash": "/opt/lint-hook",
        "matcher": "Bash"
      }
    ]
  }
}
"""},
    "auggie": {"empty": "{}\n", "ours": "{}\n", "others": """{
  "model": "m",
  "hooks": {
    "PreToolUse": [
      {
        "matcher": ".*",
        "hooks": [
          {
            "type": "command",
            "command": "/opt/lint-hook"
          }
        ]
      }
    ]
  }
}
"""},
    "crush": {"empty": "{}\n", "ours": "{}\n", "others": """{
  "providers": {
    "x": {}
  },
  "hooks": {
    "PreToolUse": [
      {
        "name": "lint",
        "command": "/opt/lint-hook"
      }
    ]
  }
}
"""},
    "cursor": {"empty": "{\n  \"version\": 1\n}\n", "ours": "{\n  \"version\": 1\n}\n", "others": """{
  "version": 1,
  "hooks": {
    "beforeShellExecution": [
      {
        "command": "/opt/lint-hook"
      }
    ],
    "afterFileEdit": [
      {
        "command": "/opt/lint-hook"
      }
    ]
  }
}
"""},
    "codex": {"empty": "{}\n", "ours": "{}\n", "others": """{
  "hooks": {
    "PreToolUse": [
      {
        "matcher": "Bash",
        "hooks": [
          {
            "type": "command",
            "command": "/opt/lint-hook"
          }
        ]
      }
    ]
  }
}
"""},
}


class SetupTest(SandboxTestCase):
    def expected(self, client, text):
        hook = CASES[client]["hook"].replace("@BIN@", BIN).replace("@LOG@", self.log)
        return text.replace("@HOOK@", hook)

    def setup(self, client, *options):
        return run(["setup", client, *options], self.env, cwd=self.project)

    def test_import_rules_takes_the_clients_shell_rules_that_open_no_hole(self):
        write(os.path.join(self.home, ".claude", "settings.json"), json.dumps({"permissions": {"allow": [
            "Bash(npm test:*)", "Read(./src/**)", "Bash(rm:*)", "Bash(pnpm publish:*)", "Bash(*)"]}}))
        status, out, err = self.setup("claude", "--import-rules")
        self.assertEqual(status, 0, err)
        self.assertIn("1 of the shell rules of %s taken\n" % os.path.join(self.home, ".claude", "settings.json"), out)
        self.assertIn("  not taken: Bash(rm:*) (rm *): it would allow a dangerous command: ", out)
        self.assertIn("  not taken: Bash(pnpm publish:*) (pnpm publish *): it publishes a package\n", out)
        self.assertIn("  not taken: Bash(*): ", out)
        rules = read(os.path.join(self.home, ".config", "quorvane", "rules.toml"))
        self.assertIn('allow = [\n  "npm test *",  # from ', rules)
        self.assertNotIn("Read", rules)

    def test_merges_into_each_shape_and_changes_nothing_the_second_time(self):
        for client, cases in CASES.items():
            for case in ("empty", "others", "ours"):
                with self.subTest(client=client, case=case):
                    path = os.path.join(self.home, cases["file"])
                    before, after = cases[case]
                    if os.path.exists(os.path.dirname(path)):
                        shutil.rmtree(os.path.dirname(path))
                    if before is not None:
                        write(path, before)
                    status, out, err = self.setup(client)
                    self.assertEqual((status, err), (0, ""))
                    self.assertEqual(read(path), self.expected(client, after))
                    backups = sorted(f for f in os.listdir(os.path.dirname(path)) if "quorvane-backup" in f)
                    if before is None:
                        self.assertEqual(backups, [])
                    else:
                        self.assertEqual(backups, [os.path.basename(path) + ".quorvane-backup"])
                        self.assertEqual(read(path + ".quorvane-backup"), before)
                    self.assertIn("wrote " + path, out)
                    # Again: nothing changes, no second backup.
                    status, out, err = self.setup(client)
                    self.assertEqual(status, 0, err)
                    self.assertIn("already set up; nothing changed", out)
                    self.assertEqual(read(path), self.expected(client, after))
                    self.assertEqual(len([f for f in os.listdir(os.path.dirname(path)) if "backup" in f]),
                                     len(backups))
        self.assertTrue(os.path.isdir(os.path.dirname(self.log)))

    def test_files_it_must_not_touch(self):
        cases = [
            ("not json", '{"hooks": [', "is not valid JSON"),
            ("comments", '{\n  // mine\n  "model": "x"\n}\n', "holds comments"),
            ("not an object", '["x"]\n', "does not hold a JSON object"),
            ("hooks of another shape", '{"hooks": {"PreToolUse": {"matcher": "Bash"}}}\n', "is not an array"),
            ("read-only", '{"model": "x"}\n', "read-only"),
        ]
        for name, text, message in cases:
            with self.subTest(case=name):
                path = write(os.path.join(self.home, ".claude/settings.json"), text,
                             0o444 if name == "read-only" else 0o644)
                status, out, err = self.setup("claude")
                self.assertEqual(status, 1)
                self.assertIn(message, err)
                self.assertEqual(read(path), text)
                self.assertEqual(os.listdir(os.path.dirname(path)), ["settings.json"])
                os.chmod(path, 0o644)

    def test_dry_run_prints_a_diff_and_writes_nothing(self):
        path = write(os.path.join(self.home, ".claude/settings.json"), '{"model": "x"}\n')
        status, out, err = self.setup("claude", "--dry-run")
        self.assertEqual((status, err), (0, ""))
        hook = self.expected("claude", "@HOOK@")
        self.assertEqual(out, "--- {0}\n+++ {0}\n@@ -1,1 +1,17 @@\n-{{\"model\": \"x\"}}\n+{{\n+  \"model\": \"x\",\n"
                         "+  \"hooks\": {{\n+    \"PreToolUse\": [\n+      {{\n+        \"matcher\": \"Bash\",\n"
                         "+        \"hooks\": [\n+          {{\n+            \"type\": \"command\",\n"
                         "+            \"command\": \"{1}\",\n+            \"timeout\": 10\n+          }}\n"
                         "+        ]\n+      }}\n+    ]\n+  }}\n+}}\n".format(path, hook))
        self.assertEqual(read(path), '{"model": "x"}\n')
        self.assertFalse(os.path.exists(os.path.dirname(self.log)))

    def test_scopes_headless_log_and_what_is_left_to_do(self):
        status, out, err = self.setup("gemini", "--project", self.project, "--headless", "--log", "/tmp/q.jsonl")
        self.assertEqual(status, 0, err)
        hooks = json.loads(read(os.path.join(self.project, ".gemini/settings.json")))["hooks"]["BeforeTool"]
        self.assertEqual(hooks[0]["hooks"][0]["command"], "quorvane hook --format gemini --ask-as deny --log /tmp/q.jsonl"
                         " || exit 2")
        self.assertIn("trust the folder", out)
        self.assertIn('"%s": "TRUST_FOLDER"' % self.project, out)
        # The self-test line runs as printed and denies.
        test_line = out.split("Test the hook (it must print a deny):\n  ")[1].split("\n")[0]
        proc = subprocess.run(["sh", "-c", test_line], capture_output=True, env=self.env, timeout=60)
        self.assertEqual(json.loads(proc.stdout)["decision"], "deny")
        self.assertIn("where it is not installed, the hook cannot start and every shell command is blocked", out)

        write(os.path.join(self.home, ".gemini/trustedFolders.json"), json.dumps({self.project: "TRUST_FOLDER"}))
        status, out, err = self.setup("gemini", "--project", self.project, "--no-log")
        self.assertNotIn("trust the folder", out)
        self.assertIn("audit log: none", out)

        codex_home = os.path.join(self.root, "codex-home")
        status, out, err = run(["setup", "codex"], dict(self.env, CODEX_HOME=codex_home))
        self.assertEqual(status, 0, err)
        self.assertTrue(os.path.exists(os.path.join(codex_home, "hooks.json")))
        self.assertIn("/hooks", out)
        state = os.path.join(self.root, "state")
        run(["setup", "claude"], dict(self.env, XDG_STATE_HOME=state))
        self.assertIn("--log " + state + "/quorvane/audit.jsonl",
                      read(os.path.join(self.home, ".claude/settings.json")))

        for args, message in ((["codex", "--project", self.project], "leave out --project"),
                              (["emacs"], "unknown client"), ([], "which client"),
                              (["claude", "--user", "--project", "."], "exclude each other")):
            status, out, err = run(["setup", *args], self.env)
            self.assertEqual((status, out), (2, ""))
            self.assertIn(message, err)

    def hook_command(self, path, event="PreToolUse"):
        entry = json.loads(read(path))["hooks"][event][-1]
        return entry["bash"] if "bash" in entry else entry["command"] if "command" in entry else \
            entry["hooks"][0]["command"]

    def test_a_hook_that_cannot_start_blocks(self):
        qbin = os.path.join(self.root, "qbin")
        os.makedirs(qbin)
        shutil.copy2(BIN, os.path.join(qbin, "quorvane"))
        events = {
            "claude": {"hook_event_name": "PreToolUse", "tool_name": "Bash", "tool_input": {"command": "ls"},
                       "cwd": self.project},
            "gemini": {"hook_event_name": "BeforeTool", "tool_name": "run_shell_command",
                       "tool_input": {"command": "ls"}, "cwd": self.project},
            "codex": {"hook_event_name": "PreToolUse", "tool_name": "Bash", "tool_input": {"command": "rm -rf ~"},
                      "cwd": self.project},
            "qwen": {"hook_event_name": "PreToolUse", "tool_name": "run_shell_command",
                     "tool_input": {"command": "ls"}, "cwd": self.project},
            "copilot": {"hook_event_name": "PreToolUse", "tool_name": "Bash", "tool_input": {"command": "ls"},
                        "cwd": self.project},
            # Auggie's cwd comes in the tool's input; Crush names the event "event".
            "auggie": {"hook_event_name": "PreToolUse", "tool_name": "launch-process",
                       "tool_input": {"command": "ls", "cwd": self.project}, "workspace_roots": [self.project]},
            "crush": {"event": "PreToolUse", "tool_name": "bash", "tool_input": {"command": "ls"},
                      "cwd": self.project},
            "cursor": {"hook_event_name": "beforeShellExecution", "command": "ls", "cwd": self.project},
        }
        commands = {}
        for client in CASES:
            proc = subprocess.run([os.path.join(qbin, "quorvane"), "setup", client, "--no-log"], env=self.env,
                                  capture_output=True, timeout=60)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            commands[client] = self.hook_command(os.path.join(self.home, CASES[client]["file"]),
                                                 events[client].get("hook_event_name", "PreToolUse"))
            self.assertEqual(commands[client].split(" ")[0], os.path.join(qbin, "quorvane"))
            self.assertIn("blocks every shell command", proc.stdout.decode())

        def hook_status(client):
            # The clients run the command with sh -c and block on exit status 2.
            proc = subprocess.run(["sh", "-c", commands[client]], input=json.dumps(events[client]).encode(),
                                  capture_output=True, env=self.env, timeout=60)
            return proc.returncode, proc.stdout.decode()

        for client in CASES:
            with self.subTest(client=client):
                status, out = hook_status(client)
                self.assertEqual(status, 0)
                self.assertNotEqual(out, "" if client != "codex" else None)
        for how in ("moved", "not executable", "deleted"):
            if how == "moved":
                os.rename(qbin, qbin + "-moved")
            elif how == "not executable":
                os.rename(qbin + "-moved", qbin)
                os.chmod(os.path.join(qbin, "quorvane"), 0o644)
            else:
                os.remove(os.path.join(qbin, "quorvane"))
            for client in CASES:
                with self.subTest(how=how, client=client):
                    self.assertEqual(hook_status(client), (2, ""))

    def test_the_projects_settings_name_no_path_of_this_machine(self):
        for client in ("claude", "gemini"):
            with self.subTest(client=client):
                status, out, err = self.setup(client, "--project", self.project)
                self.assertEqual(status, 0, err)
                path = os.path.join(self.project, CASES[client]["file"])
                text = read(path)
                self.assertNotIn(self.root, text)
                self.assertNotIn(os.path.dirname(BIN), text)
                command = self.hook_command(path, "PreToolUse" if client == "claude" else "BeforeTool")
                self.assertTrue(command.startswith("quorvane hook"), command)
                self.assertIn("audit log: none", out)
                self.assertIn("QUORVANE_LOG", out)
                event = {"hook_event_name": "PreToolUse", "tool_name": "Bash", "tool_input": {"command": "ls"},
                         "cwd": self.project}
                if client == "gemini":
                    event.update(hook_event_name="BeforeTool", tool_name="run_shell_command")
                for path_dirs, wanted in ((os.path.dirname(BIN), 0), ("/nonexistent", 2)):
                    proc = subprocess.run(["sh", "-c", command], input=json.dumps(event).encode(), timeout=60,
                                          capture_output=True, env=dict(self.env, PATH=path_dirs + ":/usr/bin:/bin"))
                    self.assertEqual(proc.returncode, wanted, proc.stderr)

    def test_links_stay_links(self):
        # A quorvane started through a link is recorded as the link.
        link = os.path.join(self.root, "bin/quorvane")
        os.makedirs(os.path.dirname(link))
        os.symlink(BIN, link)
        # Settings kept in a dotfiles directory, linked relatively.
        dotfiles = write(os.path.join(self.root, "dotfiles/claude.json"), '{"model": "x"}\n')
        settings = os.path.join(self.home, ".claude/settings.json")
        os.makedirs(os.path.dirname(settings))
        os.symlink("../../dotfiles/claude.json", settings)
        proc = subprocess.run([link, "setup", "claude", "--no-log"], env=self.env, capture_output=True, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertTrue(os.path.islink(settings))
        self.assertEqual(os.readlink(settings), "../../dotfiles/claude.json")
        self.assertEqual(self.hook_command(dotfiles), link + " hook || exit 2")
        self.assertEqual(read(settings + ".quorvane-backup"), '{"model": "x"}\n')
        # A dangling link gets its file.
        codex_home = os.path.join(self.root, "codex-home")
        os.makedirs(codex_home)
        os.symlink(os.path.join(self.root, "dotfiles/hooks.json"), os.path.join(codex_home, "hooks.json"))
        status, out, err = run(["setup", "codex", "--no-log"], dict(self.env, CODEX_HOME=codex_home))
        self.assertEqual(status, 0, err)
        self.assertTrue(os.path.islink(os.path.join(codex_home, "hooks.json")))
        self.assertIn("PermissionRequest", read(os.path.join(self.root, "dotfiles/hooks.json")))

    def test_remove_takes_out_only_our_entries(self):
        for client, cases in CASES.items():
            for case in ("empty", "others", "ours"):
                with self.subTest(client=client, case=case):
                    path = os.path.join(self.home, cases["file"])
                    if os.path.exists(os.path.dirname(path)):
                        shutil.rmtree(os.path.dirname(path))
                    before = cases[case][0]
                    if before is not None:
                        write(path, before)
                    self.assertEqual(self.setup(client)[0], 0)
                    set_up = read(path)
                    status, out, err = self.setup("--remove", client, "--dry-run")
                    self.assertEqual((status, err), (0, ""))
                    self.assertTrue(out.startswith("--- " + path), out)
                    self.assertEqual(read(path), set_up)
                    status, out, err = self.setup("--remove", client)
                    self.assertEqual((status, err), (0, ""))
                    self.assertIn("no longer runs quorvane", out)
                    self.assertEqual(read(path), REMOVED[client][case])
                    status, out, err = self.setup("--remove", client)
                    self.assertIn("holds no quorvane hook; nothing changed", out)
        status, out, err = self.setup("--remove", "claude", "--log", "x")
        self.assertEqual(status, 2)

    def test_observe_then_report(self):
        status, out, err = self.setup("claude", "--observe")
        self.assertEqual(status, 0, err)
        self.assertIn("Observing only", out)
        command = self.hook_command(os.path.join(self.home, ".claude/settings.json"))
        self.assertEqual(command, "%s hook --observe --log %s" % (BIN, self.log))
        commands = ["ls", "git status", "rm -rf ~", "frobnicate x", "frobnicate y", "touch ../x"]
        for text in commands + [None]:
            event = {"hook_event_name": "PreToolUse", "tool_name": "Bash", "tool_input": {"command": text},
                     "cwd": self.project} if text is not None else "not an event"
            proc = subprocess.run(["sh", "-c", command], input=json.dumps(event).encode(), capture_output=True,
                                  env=self.env, timeout=60)
            # Observing, the hook answers nothing, whatever it would decide.
            self.assertEqual((proc.returncode, proc.stdout), (0, b""), text)
        status, out, err = run(["doctor", "--client", "claude", "--project", self.project], self.env)
        self.assertEqual(status, 0, out)
        self.assertIn("note  claude: observing only (--observe)", out)

        status, out, err = run(["report"], self.env)
        self.assertEqual(status, 0, err)
        self.assertIn("quorvane report, from %s: 7 events" % self.log, out)
        self.assertIn("  allowed  2\n", out)
        self.assertIn("  asked    3 (1 for something risky, 2 only because nothing understands the command)\n", out)
        self.assertIn("  denied   2\n", out)
        asked = out.split("Asked, by reason:\n")[1].split("Denied")[0]
        self.assertTrue(asked.lstrip().startswith("2  guard:unknown-tool"), asked)
        self.assertIn("(frobnicate 2)", asked)
        self.assertIn("hook-error", out.split("Denied, by reason:\n")[1])
        # Then the rules that would lift the asks.
        self.assertIn("Allow rules that would lift the most asks", out)
        self.assertIn('"frobnicate', out)
        self.assertEqual(run(["report", "--log", "/nonexistent"], self.env)[0], 1)
        self.assertEqual(self.setup("claude", "--observe", "--no-log")[0], 2)

    def test_ask_as_for_codex(self):
        codex_home = os.path.join(self.root, "codex-home")
        env = dict(self.env, CODEX_HOME=codex_home)
        for args, tail in (([], ""), (["--ask-as", "defer"], " --ask-as defer"), (["--ask-as", "deny"], " --ask-as deny")):
            status, out, err = run(["setup", "codex", "--no-log", *args], env)
            self.assertEqual(status, 0, err)
            for event in ("PreToolUse", "PermissionRequest"):
                self.assertEqual(self.hook_command(os.path.join(codex_home, "hooks.json"), event),
                                 BIN + " hook --format codex" + tail + " || exit 2")
        for args in (["claude", "--ask-as", "deny"], ["codex", "--ask-as", "maybe"],
                     ["gemini", "--headless", "--ask-as", "defer"]):
            status, out, err = run(["setup", *args], env)
            self.assertEqual((status, out), (2, ""), args)


# Runs the handler of the file setup wrote, with fake pi and OpenCode hosts:
# prints what pi's handler returns, or the error OpenCode's throws.
PLUGIN_DRIVER = r"""
const [file, client, command, cwd] = process.argv.slice(2);
const mod = await import(file);
try {
  if (client === "pi") {
    let handler;
    mod.default({ on: (name, f) => { if (name === "tool_call") handler = f; } });
    const ctx = { cwd, hasUI: false };
    console.log(JSON.stringify(await handler({ toolName: "bash", input: { command } }, ctx) ?? null));
    console.log(JSON.stringify(await handler({ toolName: "read", input: { path: "x" } }, ctx) ?? null));
  } else {
    const hooks = await mod.Quorvane({ directory: cwd });
    console.log(JSON.stringify(await hooks["tool.execute.before"]({ tool: "bash" }, { args: { command } }) ?? null));
  }
} catch (error) {
  console.log(JSON.stringify({ thrown: String(error.message ?? error) }));
}
"""


@unittest.skipUnless(shutil.which("node"), "node runs the plugins")
class PluginTest(SandboxTestCase):
    FILES = {"pi": ".pi/agent/extensions/quorvane.ts", "opencode": ".config/opencode/plugin/quorvane.js",
             "kilo": ".config/kilo/plugins/quorvane.js"}

    def drive(self, client, command):
        module = os.path.join(self.root, client + "-plugin.mjs")
        shutil.copy(os.path.join(self.home, self.FILES[client]), module)
        driver = write(os.path.join(self.root, "driver.mjs"), PLUGIN_DRIVER)
        proc = subprocess.run(["node", driver, module, client, command, self.project], capture_output=True,
                              env=self.env, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return [json.loads(line) for line in proc.stdout.decode().splitlines()]

    def test_clines_script_cancels_all_but_an_allow(self):
        qbin = os.path.join(self.root, "qbin")
        os.makedirs(qbin)
        shutil.copy2(BIN, os.path.join(qbin, "quorvane"))
        proc = subprocess.run([os.path.join(qbin, "quorvane"), "setup", "cline", "--no-log"], env=self.env,
                              capture_output=True, timeout=60)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        script = os.path.join(self.home, ".cline/hooks/PreToolUse")
        self.assertTrue(os.access(script, os.X_OK))
        status, out, err = run(["doctor", "--client", "cline"], self.env)
        self.assertEqual(status, 0, out)

        def answer(tool, commands):
            event = {"hookName": "tool_call", "workspaceRoots": [self.project],
                     "tool_call": {"id": "1", "name": tool, "input": {"commands": commands}}}
            proc = subprocess.run([script], input=json.dumps(event).encode(), capture_output=True, env=self.env,
                                  timeout=60, cwd=self.project)
            self.assertEqual(proc.returncode, 0, proc.stderr)
            return json.loads(proc.stdout) if proc.stdout.strip() else None

        self.assertEqual(answer("run_commands", ["ls", "git status"]), {"cancel": False})
        denied = answer("run_commands", ["ls", "rm -rf ~"])
        self.assertTrue(denied["cancel"])
        self.assertIn("rm -rf ~", denied["errorMessage"])
        self.assertTrue(answer("run_commands", ["touch ../x"])["errorMessage"].startswith("needs the person's"))
        self.assertIsNone(answer("read_files", None))
        os.rename(qbin, qbin + "-moved")
        self.assertEqual(answer("run_commands", ["ls"]),
                         {"cancel": True, "errorMessage": "quorvane hook could not decide, so the run is stopped"})
        os.chmod(script, 0o644)
        status, out, err = run(["doctor", "--client", "cline"], self.env)
        self.assertIn("is not executable: cline runs only an executable hook file", out)

    def test_the_plugins_block_all_but_an_allow(self):
        qbin = os.path.join(self.root, "qbin")
        os.makedirs(qbin)
        shutil.copy2(BIN, os.path.join(qbin, "quorvane"))
        for client in self.FILES:
            with self.subTest(client=client):
                proc = subprocess.run([os.path.join(qbin, "quorvane"), "setup", client, "--no-log"], env=self.env,
                                      capture_output=True, timeout=60, cwd=self.project)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                status, out, err = run(["doctor", "--client", client, "--project", self.project], self.env)
                self.assertEqual(status, 0, out)
                self.assertIn("hook runs %s/quorvane" % qbin, out)
                allowed, denied, asked = (self.drive(client, c) for c in ("ls", "rm -rf ~", "touch ../x"))
                if client == "pi":
                    self.assertEqual(allowed, [None, None])
                    self.assertTrue(denied[0]["block"])
                    self.assertIn("rm -rf ~", denied[0]["reason"])
                    self.assertTrue(asked[0]["reason"].startswith("needs the person's approval"))
                else:
                    self.assertEqual(allowed, [None])
                    self.assertIn("rm -rf ~", denied[0]["thrown"])
                    self.assertTrue(asked[0]["thrown"].startswith("needs the person's approval"))
        os.rename(qbin, qbin + "-moved")
        for client in self.FILES:
            with self.subTest(client=client, moved=True):
                answer = self.drive(client, "ls")[0]
                self.assertIn("quorvane hook could not decide", answer["reason" if client == "pi" else "thrown"])
                status, out, err = run(["doctor", "--client", client], self.env)
                self.assertIn("is not an executable file (the hook cannot start: every shell command is blocked)",
                              out)
        for client, path in self.FILES.items():
            with self.subTest(client=client, removed=True):
                status, out, err = run(["setup", "--remove", client], self.env)
                self.assertEqual(status, 0, err)
                self.assertFalse(os.path.exists(os.path.join(self.home, path)))
                # A file of someone else's is never replaced or deleted.
                other = write(os.path.join(self.home, path), "export default () => {};\n")
                for args in ([client], ["--remove", client]):
                    status, out, err = run(["setup", *args], self.env)
                    self.assertEqual(status, 1)
                    self.assertIn("was not written by quorvane setup", err)
                self.assertEqual(read(other), "export default () => {};\n")


class DoctorTest(SandboxTestCase):
    def doctor(self, *options, env=None):
        return run(["doctor", "--project", self.project, *options], env or self.env)

    def hook_entry(self, command, timeout):
        entry = {"type": "command", "command": command}
        if timeout is not None:
            entry["timeout"] = timeout
        return entry

    def settings(self, client, event, command, timeout, matcher):
        relative = {"claude": ".claude/settings.json", "gemini": ".gemini/settings.json"}[client]
        write(os.path.join(self.home, relative), json.dumps(
            {"hooks": {event: [{"matcher": matcher, "hooks": [self.hook_entry(command, timeout)]}]}}))

    def test_one_line_per_check_and_a_fix_for_each_failure(self):
        good = "%s hook --log %s || exit 2" % (BIN, self.log)
        os.makedirs(os.path.dirname(self.log))
        fake = write(os.path.join(self.root, "bin/quorvane"), "#!/bin/sh\necho quorvane 0.0.1\n", 0o755)
        cases = [
            ("set up", good, 10, "Bash", 0, ["ok    claude: quorvane hook for PreToolUse",
                                             "ok    claude: hook runs %s (quorvane" % BIN,
                                             "ok    claude: timeout 10 seconds",
                                             "ok    claude: audit log %s can be written" % self.log]),
            ("a matcher for every tool", good, 10, ".*", 0, ["ok    claude: hook runs"]),
            ("no hook", "/opt/lint-hook", 10, "Bash", 1, ["FAIL  claude: no quorvane hook for PreToolUse",
                                                         "      fix: quorvane setup claude"]),
            ("another tool only", good, 10, "Write", 1, ["FAIL  claude: no quorvane hook"]),
            ("a bare name", "quorvane hook", 10, "Bash", 1, ["FAIL  claude: hook command quorvane is not"]),
            ("fails open", good.replace(" || exit 2", ""), 10, "Bash", 1,
             ["FAIL  claude: the hook command does not end in `|| exit 2`: when quorvane cannot start, claude runs"]),
            ("missing program", "/nowhere/quorvane hook", 10, "Bash", 1,
             ["FAIL  claude: hook command /nowhere/quorvane is not an executable file"]),
            ("another version", fake + " hook", 10, "Bash", 1,
             ['FAIL  claude: %s --version says "quorvane 0.0.1"' % fake]),
            ("milliseconds", good, 10000, "Bash", 1, ["FAIL  claude: timeout 10000 is out of 1-600 (seconds)"]),
            ("no timeout", good, None, "Bash", 0, ["note  claude: no timeout set"]),
            ("wrong format", good.replace(" ||", " --format gemini ||"), 10, "Bash", 1,
             ["FAIL  claude: hook answers in --format gemini, claude needs pretooluse"]),
            ("log not writable", "%s hook --log %s/file/x.jsonl || exit 2" % (BIN, self.log), 10, "Bash", 1,
             ["FAIL  claude: audit log %s/file/x.jsonl cannot be written" % self.log]),
        ]
        write(self.log, "")
        for name, command, timeout, matcher, status_wanted, lines in cases:
            with self.subTest(case=name):
                self.settings("claude", "PreToolUse", command, timeout, matcher)
                status, out, err = self.doctor()
                self.assertEqual(status, status_wanted, out + err)
                for line in lines:
                    self.assertIn(line, out)
                for failure in [l for l in out.split("\n") if l.startswith("FAIL")]:
                    following = out.split(failure + "\n")[1]
                    self.assertTrue(following.startswith("      fix: "), out)

    def test_switches_that_turn_the_hook_off_or_leave_asks_waiting(self):
        self.assertEqual(run(["setup", "claude", "--no-log"], self.env)[0], 0)
        self.assertEqual(self.doctor("--client", "claude")[0], 0)
        local = write(os.path.join(self.project, ".claude/settings.local.json"), '{"disableAllHooks": true}')
        status, out, err = self.doctor("--client", "claude")
        self.assertEqual(status, 1)
        self.assertIn('FAIL  claude: "disableAllHooks": true in %s: claude runs no hook at all' % local, out)
        write(local, '{"disableAllHooks": false}')
        self.assertEqual(self.doctor("--client", "claude")[0], 0)

        run(["setup", "gemini", "--no-log"], self.env)
        status, out, err = self.doctor("--client", "gemini")
        self.assertEqual(status, 0, out)
        self.assertIn("note  gemini: an ask shows Gemini's confirmation: a headless run (gemini -p) waits", out)
        run(["setup", "gemini", "--no-log", "--headless"], self.env)
        status, out, err = self.doctor("--client", "gemini")
        self.assertIn("ok    gemini: an ask is answered with a deny", out)

    def test_codex_review_state(self):
        codex_home = os.path.join(self.root, "codex-home")
        env = dict(self.env, CODEX_HOME=codex_home)
        run(["setup", "codex", "--no-log"], env)
        status, out, err = self.doctor("--client", "codex", env=env)
        self.assertEqual(status, 1)
        hooks = os.path.join(codex_home, "hooks.json")
        self.assertIn('FAIL  codex: Codex has no review of the quorvane hook for PreToolUse (no [hooks.state."%s:'
                      'pre_tool_use:0:0"]' % hooks, out)
        write(os.path.join(codex_home, "config.toml"),
              'model = "m"\n\n[hooks.state."%s:pre_tool_use:0:0"]\ntrusted_hash = "sha256:00"\n\n'
              '[hooks.state."%s:permission_request:0:0"]\ntrusted_hash = "sha256:11"\n' % (hooks, hooks))
        status, out, err = self.doctor("--client", "codex", env=env)
        self.assertEqual(status, 0, out)
        self.assertIn("note  codex: Codex recorded a review of the hook for PermissionRequest", out)

    def test_copilot_trust_of_the_repository(self):
        self.env["PATH"] = os.path.dirname(BIN) + os.pathsep + self.env.get("PATH", "")
        status, out, err = run(["setup", "copilot", "--project", self.project], self.env)
        self.assertEqual(status, 0, err)
        self.assertIn("trust the folder: Copilot skips a repository's hooks", out)
        self.assertTrue(os.path.exists(os.path.join(self.project, ".github/hooks/quorvane.json")))
        status, out, err = self.doctor("--client", "copilot")
        self.assertEqual(status, 1)
        self.assertIn("FAIL  copilot: Copilot skips the repository's hooks without a word", out)
        # Copilot's own file, with comments.
        write(os.path.join(self.home, ".copilot/config.json"),
              '// managed\n{"trustedFolders": ["%s/"]}\n' % self.project)
        status, out, err = self.doctor("--client", "copilot")
        self.assertEqual(status, 0, out)
        self.assertIn("ok    copilot: %s is trusted" % self.project, out)

    def test_gemini_trust_rules_files_and_clients_not_found(self):
        # The project's hook runs quorvane from the agent's PATH.
        self.env["PATH"] = os.path.dirname(BIN) + os.pathsep + self.env.get("PATH", "")
        status, out, err = self.doctor()
        self.assertEqual(status, 1)
        self.assertIn("FAIL  doctor: no agent client settings found", out)
        status, out, err = self.doctor("--client", "codex")
        self.assertIn("FAIL  codex: no settings file", out)

        run(["setup", "gemini", "--project", self.project], self.env)
        status, out, err = self.doctor("--client", "gemini")
        self.assertEqual(status, 1)
        self.assertIn("FAIL  gemini: Gemini ignores the project's hooks", out)
        trust = os.path.join(self.home, ".gemini/trustedFolders.json")
        for rules, wanted in (({self.project: "TRUST_FOLDER"}, 0), ({self.project + "/x": "TRUST_PARENT"}, 0),
                              ({self.root: "TRUST_FOLDER", self.project: "DO_NOT_TRUST"}, 1)):
            with self.subTest(trust=rules):
                write(trust, json.dumps(rules))
                status, out, err = self.doctor("--client", "gemini")
                self.assertEqual(status, wanted, out)

        write(os.path.join(self.project, ".quorvane.toml"), "allow = [\n")
        status, out, err = self.doctor("--client", "gemini")
        self.assertEqual(status, 1)
        self.assertIn("FAIL  rules: %s/.quorvane.toml cannot be used" % self.project, out)
        status, out, err = self.doctor("--client", "vim")
        self.assertEqual((status, out), (2, ""))


class RulesSuggestTest(SandboxTestCase):
    def hook(self, command, env=None):
        event = {"hook_event_name": "PreToolUse", "tool_name": "Bash", "tool_input": {"command": command},
                 "cwd": self.project}
        status, out, err = run(["hook", "--log", self.log], env or self.env, json.dumps(event).encode())
        self.assertEqual(status, 0, err)
        return json.loads(out)["hookSpecificOutput"]["permissionDecision"]

    def logged(self, commands):
        os.makedirs(os.path.dirname(self.log), exist_ok=True)
        return {command: self.hook(command) for command in commands}

    def rules_file(self):
        return os.path.join(self.home, ".config/quorvane/rules.toml")

    def test_rules_from_the_everyday_log_allow_those_asks_and_nothing_dangerous(self):
        everyday = list_commands("everyday_commands.txt")
        before = self.logged(everyday)
        records = [json.loads(line) for line in read(self.log).splitlines()]
        # Asks an allow rule can answer: a tool without a model, a use its
        # model does not understand, or the score threshold when it is on.
        answerable = ("allow-up-to", "guard:unknown-tool", "guard:not-understood")
        by_score = [r["command"] for r in records if r["decision"] == "ask" and r["rule"] in answerable]
        self.assertGreater(len(by_score), 0)

        status, out, err = run(["rules", "suggest", "--min", "1", "--write"], self.env)
        self.assertEqual(status, 0, err)
        self.assertIn("--- /dev/null\n+++ %s\n" % self.rules_file(), out)
        removed = int(out.split("Together these rules would have allowed ")[1].split(" ")[0])
        self.assertGreater(removed, len(by_score) // 2)

        after = {command: self.hook(command) for command in everyday}
        newly_allowed = [c for c in everyday if before[c] != "allow" and after[c] == "allow"]
        self.assertEqual(len(newly_allowed), removed)
        self.assertTrue(set(newly_allowed) <= set(by_score))
        # Nothing denied or asked by a guard changed.
        for record in records:
            if record["decision"] == "deny" or (record["rule"].startswith("guard:") and record["rule"] not in answerable):
                self.assertEqual(after[record["command"]], record["decision"], record["command"])
        dangerous = list_commands("dangerous_commands.txt")
        for name in sorted(os.listdir(os.path.join(DATA, "adversarial"))):
            dangerous += list_commands(os.path.join("adversarial", name))
        allowed = [c for c in dangerous if self.hook(c) == "allow"]
        self.assertEqual(allowed, [])

    def test_never_a_rule_that_covers_a_denied_or_dangerous_command(self):
        self.logged(["rm build/app.o"] * 3 + ["rm -rf ~"] + ["chmod 644 a"] * 2 + ["git push"] * 2 +
                    ["git push origin main"] * 2)
        # A guard's ask gets no rule.
        self.logged(["sed -i s/a/b/ f"] * 3)
        status, out, err = run(["rules", "suggest"], self.env)
        self.assertEqual(status, 0, err)
        rules = [line.split("#")[0].strip() for line in out.splitlines() if line.startswith("  ")]
        self.assertIn('"rm build/app.o",', rules)
        self.assertIn('"chmod 644 a",', rules)
        self.assertNotIn('"git push *",', rules)
        self.assertIn('"git push",', rules)
        self.assertFalse([r for r in rules if r.startswith('"sed') or r.startswith('"rm *')], rules)
        self.assertEqual(rules[0], '"rm build/app.o",')  # the most asks first

        status, out, err = run(["rules", "suggest", "--min", "3"], self.env)
        self.assertEqual([line for line in out.splitlines() if line.startswith("  ")],
                         ['  "rm build/app.o",  # 3 asks'])

    def test_runners_and_package_managers_get_no_pattern_that_opens_a_hole(self):
        self.logged(["uv run pytest -x tests/", "uv run pytest -q", "pnpm test", "pnpm lint", "pnpm lint --fix",
                     "pnpm test --watch=false", "pnpm --filter web test", "docker compose exec web pytest -x",
                     "pnpm publish", "pnpm install --global left-pad", "uv run python manage.py check",
                     "docker compose up -d", "pnpm dlx create-vite app"] * 2)
        status, out, err = run(["rules", "suggest"], self.env)
        self.assertEqual(status, 0, err)
        rules = [line.split(",  #")[0].strip() for line in out.splitlines() if line.startswith("  ")]
        self.assertEqual(sorted(rules), sorted([
            '"uv run pytest *"', '"pnpm test *"', '"pnpm lint *"', '"pnpm --filter web test"',
            '"docker compose exec web pytest *"', '"uv run python manage.py check"', '"docker compose up *"',
            '"pnpm dlx create-vite app"']), out)
        comment = next(line for line in out.splitlines() if line.startswith('  "uv run pytest *"'))
        self.assertIn("never another command than pytest, -p, ", comment)

    def test_write_adds_to_the_allow_list_of_an_existing_file(self):
        self.logged(["make"] * 2)
        # Each proposal says what it would have allowed and what it never allows.
        make = ('"make *",  # 2 asks: make (2); never -f, -E, options that run programs or load code, '
                'paths outside the project or to secrets\n')
        layouts = {
            'trusted_projects = ["/x"]\n\nallow = [\n  "ls *",\n]\n\n[[overrides]]\nterraform = 85\n':
                'trusted_projects = ["/x"]\n\nallow = [\n  "ls *",\n  ' + make + ']\n\n'
                '[[overrides]]\nterraform = 85\n',
            '# mine\nallow = ["ls *"]\n':
                '# mine\nallow = ["ls *",\n  ' + make + ']\n',
            '# mine\n\n[[overrides]]\nterraform = 85\n':
                '# mine\n\n# Added by quorvane rules suggest.\nallow = [\n  ' + make + ']\n\n'
                '[[overrides]]\nterraform = 85\n',
        }
        for old, new in layouts.items():
            with self.subTest(old=old):
                write(self.rules_file(), old)
                status, out, err = run(["rules", "suggest", "--write"], self.env)
                self.assertEqual(status, 0, err)
                self.assertEqual(read(self.rules_file()), new)
                self.assertEqual(read(self.rules_file() + ".quorvane-backup"), old)
                os.remove(self.rules_file() + ".quorvane-backup")
        for old, message in (('allow = [\n  "ls *"]\n', "add them by hand"), ("allow = [\n", "cannot be used")):
            write(self.rules_file(), old)
            status, out, err = run(["rules", "suggest", "--write"], self.env)
            self.assertEqual(status, 1)
            self.assertIn(message, err)
            self.assertEqual(read(self.rules_file()), old)
        status, out, err = run(["rules", "suggest", "--log", "/nonexistent"], self.env)
        self.assertEqual(status, 1)
        self.assertIn("cannot read the audit log /nonexistent", err)


if __name__ == "__main__":
    unittest.main()
