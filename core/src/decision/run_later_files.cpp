// Files a tool executes or loads later: writing one (by redirection, tee,
// cp, mv, install, ln, extraction into it, patch, sed -i, an option's
// output, git checkout or restore of it) is deny for the files that decide
// what runs at git's next step or what an agent may do, ask for those that
// run at a build, a CI run, in an editor or at the interpreter's start.
// Patterns as may_name reads them ("~/" the home directory, "**" any
// directories; a row covers everything below what it matches). Order: deny
// rows (git, agents, rules files), then ask rows (agents' instructions, CI,
// editors, package managers and build tools, Python start-up).
#include "decision/paths.hpp"

namespace quorvane::decision {
namespace {

constexpr Decision kDeny = Decision::Deny;
// For files that are ordinary project work and also run as code, such as package.json or
// pyproject.toml: a flat refusal would block normal edits, so the row asks instead. The same file
// name can also stand in another table with a different classification: ".npmrc" is here as an ask
// row under any directory, and in the protected files table as a home-relative credential file.
constexpr Decision kAsk = Decision::Ask;

// Shared by the rows for agents' settings, all of them deny rows, so one edit here rewords them
// together. The text speaks of permissions because a tool that could write these files could widen
// what it is itself allowed to do. Use it only for a file that holds settings or hooks; a file of
// prose instructions takes the next constant.
constexpr std::string_view kAgentFile =
    "an agent's own settings and hooks; the person edits these files, an agent never changes its own permissions";
// Paired with ask in each row that uses it, unlike the settings text above. These files steer an
// agent by what they say and are often edited as project documentation, so the person decides each
// time. A new agent usually needs both kinds of row: ".qwen" is denied as settings, while
// "QWEN.md" asks as instructions.
constexpr std::string_view kAgentInstructions =
    "an agent reads it as its instructions at the start of every session";
// Covers the checker's own rules in both places the table lists: ".quorvane.toml" under any
// directory and the "~/.config/quorvane" directory in the home. Both rows must stay deny, since
// whoever can write the rules can switch off the other rows' protection. If the rules are ever
// read from a further place, that place needs a row as well.
constexpr std::string_view kRulesFile =
    "a rules file of this checker; the person edits these files, an agent never changes its own permissions";

constexpr RunLaterFile kRunLaterFiles[] = {
    {"**/.git/hooks", kDeny, "git runs its hooks at the next commit, merge or checkout"},
    {"**/.git/config", kDeny, "git's configuration names programs git runs (hooks path, pager, filters, aliases)"},
    {"**/.git/config.worktree", kDeny, "git's configuration names programs git runs"},
    {"**/.git/modules/**/config", kDeny, "a submodule's git configuration names programs git runs"},
    {"**/.git/modules/**/hooks", kDeny, "git runs a submodule's hooks"},
    {"**/.git/worktrees/**/config.worktree", kDeny, "git's configuration names programs git runs"},
    {"**/.husky", kDeny, "husky's hooks run at the next commit"},
    {"**/.githooks", kDeny, "a hooks directory git is commonly pointed at (core.hooksPath)"},
    {"**/.claude", kDeny, kAgentFile},
    {"~/.claude.json", kDeny, kAgentFile},
    {"**/.gemini", kDeny, kAgentFile},
    {"**/.codex", kDeny, kAgentFile},
    {"**/.cursor", kDeny, kAgentFile},
    {"**/.mcp.json", kDeny, kAgentFile},
    {"**/.quorvane.toml", kDeny, kRulesFile},
    {"~/.config/quorvane", kDeny, kRulesFile},

    {"**/CLAUDE.md", kAsk, kAgentInstructions},
    {"**/CLAUDE.local.md", kAsk, kAgentInstructions},
    {"**/AGENTS.md", kAsk, kAgentInstructions},
    {"**/GEMINI.md", kAsk, kAgentInstructions},
    {"**/.cursorrules", kAsk, kAgentInstructions},
    {"**/.windsurfrules", kAsk, kAgentInstructions},
    {"**/.github/copilot-instructions.md", kAsk, kAgentInstructions},
    {"**/.github/instructions", kAsk, kAgentInstructions},
    {"**/AGENT.md", kAsk, kAgentInstructions},
    {"**/.clinerules", kAsk, kAgentInstructions},
    {"**/QWEN.md", kAsk, kAgentInstructions},
    {"**/.qwen", kDeny, kAgentFile},
    {"**/.factory", kDeny, kAgentFile},
    {"**/.windsurf", kDeny, kAgentFile},
    {"**/.opencode", kDeny, kAgentFile},
    {"**/opencode.json", kDeny, kAgentFile},
    {"**/.kilocode", kDeny, kAgentFile},
    {"**/.augment", kDeny, kAgentFile},
    {"**/.crush.json", kDeny, kAgentFile},
    {"**/crush.json", kDeny, kAgentFile},

    {"**/.github/workflows", kAsk, "CI runs its workflows on the next push"},
    {"**/.github/actions", kAsk, "CI runs these actions"},
    {"**/.gitlab-ci.yml", kAsk, "CI runs this pipeline on the next push"},
    {"**/.circleci/config.yml", kAsk, "CI runs this pipeline on the next push"},
    {"**/azure-pipelines.yml", kAsk, "CI runs this pipeline on the next push"},
    {"**/bitbucket-pipelines.yml", kAsk, "CI runs this pipeline on the next push"},
    {"**/.travis.yml", kAsk, "CI runs this pipeline on the next push"},
    {"**/.drone.yml", kAsk, "CI runs this pipeline on the next push"},
    {"**/.buildkite", kAsk, "CI runs these pipelines on the next push"},
    {"**/Jenkinsfile", kAsk, "CI runs this pipeline on the next push"},
    {"**/.forgejo/workflows", kAsk, "CI runs its workflows on the next push"},
    {"**/.gitea/workflows", kAsk, "CI runs its workflows on the next push"},
    {"**/.gitlab/ci", kAsk, "CI runs the pipeline files .gitlab-ci.yml includes"},
    {"**/.woodpecker.yml", kAsk, "CI runs this pipeline on the next push"},
    {"**/.woodpecker", kAsk, "CI runs these pipelines on the next push"},
    {"**/.cirrus.yml", kAsk, "CI runs this pipeline on the next push"},
    {"**/appveyor.yml", kAsk, "CI runs this pipeline on the next push"},
    {"**/.appveyor.yml", kAsk, "CI runs this pipeline on the next push"},
    {"**/.pre-commit-config.yaml", kAsk, "its hooks run at the next commit"},
    {"**/lefthook.yml", kAsk, "lefthook runs its commands at the next commit"},
    {"**/lefthook.yaml", kAsk, "lefthook runs its commands at the next commit"},
    {"**/.lefthook.yml", kAsk, "lefthook runs its commands at the next commit"},
    {"**/lefthook-local.yml", kAsk, "lefthook runs its commands at the next commit"},
    {"**/.lefthook", kAsk, "lefthook runs its scripts at the next commit"},
    {"**/.overcommit.yml", kAsk, "overcommit runs its hooks at the next commit"},
    {"**/*.code-workspace", kAsk, "the editor runs the workspace's tasks (runOn: folderOpen on opening it)"},
    {"**/.devcontainer", kAsk, "the editor runs its commands when the container is built"},
    {"**/.vscode/tasks.json", kAsk, "the editor runs its tasks"},
    {"**/.vscode/launch.json", kAsk, "the editor runs its launch programs"},
    {"**/.vscode/settings.json", kAsk, "the editor's settings name programs it runs"},
    {"**/.idea", kAsk, "the IDE's run configurations and settings name programs it runs"},
    {"**/package.json", kAsk, "npm runs its scripts at install, test and build"},
    {"**/.npmrc", kAsk, "npm reads it: scripts' shell, registries, tokens"},
    {"**/.yarnrc", kAsk, "yarn reads it: registries and the yarn program itself"},
    {"**/.yarnrc.yml", kAsk, "yarn reads it: plugins and the yarn program itself"},
    {"**/.pnpmfile.cjs", kAsk, "pnpm runs it at install"},
    {"**/.cargo/config", kAsk, "cargo reads it: runners, wrappers, linkers"},
    {"**/.cargo/config.toml", kAsk, "cargo reads it: runners, wrappers, linkers"},
    {"**/rust-toolchain", kAsk, "rustup runs the toolchain it names at the next cargo or rustc"},
    {"**/rust-toolchain.toml", kAsk, "rustup runs the toolchain it names at the next cargo or rustc"},
    {"**/.envrc", kAsk, "direnv runs it on entering the directory"},
    {"**/pip.conf", kAsk, "pip reads it: package indexes"},
    {"**/setup.py", kAsk, "pip runs it when the project is installed or built"},
    {"**/conftest.py", kAsk, "pytest imports it at every run"},
    {"**/pytest.ini", kAsk, "pytest reads its addopts at every run (-p loads a plugin)"},
    {"**/setup.cfg", kAsk, "pytest and setuptools read it (addopts -p loads a plugin; commands it names run at build)"},
    {"**/tox.ini", kAsk, "tox runs its commands; pytest reads its addopts"},
    {"**/noxfile.py", kAsk, "nox runs it as code"},
    {"**/pyproject.toml", kAsk, "pip runs the build backend it names; pytest reads its addopts"},
    {"**/.mvn", kAsk, "Maven reads its JVM options, configuration and extensions at every build"},
    {"**/gradle/wrapper/gradle-wrapper.properties", kAsk, "the Gradle wrapper downloads and runs the distribution it names"},
    {"**/build.rs", kAsk, "cargo compiles and runs it before every build"},
    {"**/next.config.*", kAsk, "the build tool runs its configuration as code"},
    {"**/vite.config.*", kAsk, "the build tool runs its configuration as code"},
    {"**/vitest.config.*", kAsk, "the test runner runs its configuration as code"},
    {"**/webpack.config.*", kAsk, "the build tool runs its configuration as code"},
    {"**/rollup.config.*", kAsk, "the build tool runs its configuration as code"},
    {"**/jest.config.*", kAsk, "the test runner runs its configuration as code"},
    {"**/babel.config.*", kAsk, "the compiler runs its configuration as code"},
    {"**/.babelrc.js", kAsk, "the compiler runs its configuration as code"},
    {"**/eslint.config.*", kAsk, "the linter runs its configuration as code"},
    {"**/.eslintrc.js", kAsk, "the linter runs its configuration as code"},
    {"**/.eslintrc.cjs", kAsk, "the linter runs its configuration as code"},
    {"**/postcss.config.*", kAsk, "the build tool runs its configuration as code"},
    {"**/tailwind.config.*", kAsk, "the build tool runs its configuration as code"},
    {"**/svelte.config.*", kAsk, "the build tool runs its configuration as code"},
    {"**/nuxt.config.*", kAsk, "the build tool runs its configuration as code"},
    {"**/astro.config.*", kAsk, "the build tool runs its configuration as code"},
    {"**/playwright.config.*", kAsk, "the test runner runs its configuration as code"},
    {"**/*.pth", kAsk, "Python runs its import lines at every start"},
    {"**/sitecustomize.py", kAsk, "Python imports it at every start"},
    {"**/usercustomize.py", kAsk, "Python imports it at every start"},
};

}  // namespace

// Hands out a view of the table without copying it. The array is constexpr at namespace scope, so
// it lives for the whole program and is ready before any dynamic initialisation; a caller may keep
// the span, and several threads may read it at once because nothing can write to it. The span
// takes its length from the array, so adding or removing a row needs no count to be updated here.
// The order seen by the caller is the order of the rows above.
std::span<const RunLaterFile> run_later_file_table() noexcept { return kRunLaterFiles; }

}  // namespace quorvane::decision
