"""The include edges between the engine's modules point one way.

The entry (core/src/analysis.cpp) runs the stages; the stages read the path
context and the built-in tables; the tables need nothing but the result
model. The decision layer sits above the entry. Each module may include only
the modules listed for it below, and the public headers, the Python module and
the command reach only public headers (the command also uses the header-only
text layer, for escaping what it prints).
"""

import pathlib
import re
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CORE = ROOT / "core"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)

# Shared by everything: the result model, the caller's context, the level
# boundaries, the JSON text of a result and the text layer (UTF-8 and
# character sets), which includes nothing of the engine.
SHARED = {"model", "context.hpp", "levels", "json", "text"}

# Module -> the modules it may include. A public header counts as the module
# that implements it: quorvane/analysis.hpp is the entry's, score_parts.hpp
# the analyzer's, project_rules.hpp the rules files', policy.hpp and
# decision.hpp the decision layer's.
ALLOWED = {
    "rules": set(),
    "context": {"rules"},
    "parser": set(),
    "analyzer": {"parser", "context", "rules"},
    "pipeline": {"parser", "rules"},
    "project_rules": set(),
    "scoring": set(),
    "reason": set(),
    "mitre": {"rules"},
    "entry": {"parser", "analyzer", "pipeline", "project_rules", "scoring", "reason", "mitre"},
    # policy/ and decision/ are one layer: the decision rules and the decision.
    "decision": {"entry", "parser", "analyzer", "context", "rules", "project_rules"},
    # The scan reads files, parses each command once for its own rules, and
    # runs the analysis (on that parse) and the decision through their public
    # entries.
    "scan": {"entry", "parser", "decision", "project_rules"},
}
ALLOWED.update({name: set() for name in SHARED})

PUBLIC_OWNER = {
    "model.hpp": "model",
    "context.hpp": "context.hpp",
    "levels.hpp": "levels",
    "json.hpp": "json",
    "analysis.hpp": "entry",
    "score_parts.hpp": "analyzer",
    "project_rules.hpp": "project_rules",
    "policy.hpp": "decision",
    "decision.hpp": "decision",
    "scan.hpp": "scan",
}
TOP_LEVEL_OWNER = {"analysis.cpp": "entry", "model.cpp": "model", "json.cpp": "json"}
DIRECTORY_OWNER = {"policy": "decision"}


def includes(path):
    return INCLUDE.findall(path.read_text(encoding="utf-8"))


def owner_of_source(path):
    relative = path.relative_to(CORE / "src")
    if len(relative.parts) == 1:
        return TOP_LEVEL_OWNER[relative.name]
    return DIRECTORY_OWNER.get(relative.parts[0], relative.parts[0])


def owner_of_include(spelling, including_file):
    if spelling.startswith("quorvane/"):
        return PUBLIC_OWNER[spelling.split("/", 1)[1]]
    if "/" not in spelling:  # a header next to the including file
        return owner_of_source(including_file)
    directory = spelling.split("/", 1)[0]
    return DIRECTORY_OWNER.get(directory, directory)


class ModuleEdges(unittest.TestCase):
    def test_every_public_header_has_an_owner(self):
        for header in sorted((CORE / "include" / "quorvane").glob("*.hpp")):
            self.assertIn(header.name, PUBLIC_OWNER, f"{header.name}: add it to PUBLIC_OWNER")

    def test_modules_include_only_what_they_stand_on(self):
        sources = sorted(p for p in (CORE / "src").rglob("*") if p.suffix in (".cpp", ".hpp"))
        self.assertTrue(sources)
        for source in sources:
            owner = owner_of_source(source)
            self.assertIn(owner, ALLOWED, f"{source.relative_to(ROOT)}: a module not in ALLOWED")
            for spelling in includes(source):
                target = owner_of_include(spelling, source)
                with self.subTest(file=str(source.relative_to(ROOT)), include=spelling):
                    self.assertTrue(target == owner or target in SHARED or target in ALLOWED[owner],
                                    f"{owner} may not include {target}")

    def test_public_headers_include_only_public_headers(self):
        for header in sorted((CORE / "include" / "quorvane").glob("*.hpp")):
            for spelling in includes(header):
                with self.subTest(file=header.name, include=spelling):
                    self.assertTrue(spelling.startswith("quorvane/"))

    def test_module_and_command_reach_only_public_headers(self):
        for directory in ("python", "cli"):
            for source in sorted((ROOT / directory).rglob("*")):
                if source.suffix not in (".cpp", ".hpp"):
                    continue
                for spelling in includes(source):
                    if "/" not in spelling:
                        continue  # their own headers
                    if directory == "cli" and spelling.startswith("text/"):
                        continue  # the text layer, one decoder for the whole program
                    with self.subTest(file=str(source.relative_to(ROOT)), include=spelling):
                        self.assertTrue(spelling.startswith("quorvane/"))


if __name__ == "__main__":
    unittest.main()
