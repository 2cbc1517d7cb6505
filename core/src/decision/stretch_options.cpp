// Options of the subcommands that run the project's code (tests, builds,
// scripts, commits) that an allow rule's trailing "*" does not cover: a rule
// such as "pytest *" allows running the project's tests, not choosing the
// programs, plugins, configuration or directories they run with. A rule
// covers such an option only by spelling it out ("pytest -p xdist *").
// Options of a tool's model (tools/) count too: there Runs, Loads, Reaches
// and Secrets are not covered. Values of other options and operands are
// judged as paths (outside the project, secrets, files that run later,
// rules files); rows of kind Plain keep a message from being read as one.
// From each tool's --help and manual: pytest 7, GNU make 4.3, npm 9, go 1.21,
// cargo 1.65, git 2.39, cmake 3.25, ctest, maven 3, pre-commit 3, eslint 8,
// prettier 3, docker 24, just 1.25, pnpm 8, yarn 4, bun 1, uv 0.4, gh 2. Rows by
// tool in alphabetical order; in a tool, what runs first.
#include "decision/tool_model.hpp"
#include "quorvane/decision.hpp"

namespace quorvane::decision {
namespace {

using enum Stretch;
constexpr Arg None = Arg::None;
constexpr Arg Required = Arg::Required;

constexpr StretchOption kStretchOptions[] = {
    // bun x and bunx: a package named by an option is fetched and run.
    {"bun", "", "-p --package", Required, Runs, "fetches and runs another package"},
    {"bunx", "", "-p --package", Required, Runs, "fetches and runs another package"},
    // cmake: -E runs a command-line tool (rm, copy, env), -P a script;
    // caches and toolchain files are cmake code.
    {"cmake", "", "-E", None, Runs, "runs a command-line tool mode (rm, copy, env, ...)"},
    {"cmake", "", "-P", Required, Runs, "runs a cmake script"},
    {"cmake", "", "-C --toolchain", Required, Code, "loads cmake code (an initial cache, a toolchain file)"},
    {"ctest", "", "-S -SP -SR --script --script-new-process --extra-submit", Required, Runs, "runs a ctest script"},
    {"ctest", "", "--build-and-test --test-command", None, Runs, "builds and runs a command of its own"},
    // docker run and compose run: what runs, and what of the host the
    // container gets.
    {"docker", "", "--entrypoint", Required, Runs, "runs another program as the container's command"},
    {"docker", "", "--privileged --cap-add --device --security-opt --pid --ipc --userns", None, Runs,
     "gives the container the host's devices, processes or privileges"},
    {"docker", "", "-v --volume --mount", Required, Runs, "mounts a directory of the host into the container"},
    {"docker", "", "-H --host --context", Required, Runs, "works with another docker daemon"},
    // gh: a file whose text is sent to the host (gh pr create --body-file).
    {"gh", "pr", "-F --body-file", Required, Input, "sends the file's text to the host"},
    {"gh", "issue", "-F --body-file", Required, Input, "sends the file's text to the host"},
    // git: programs on the other side of a fetch or push; rebase's commands.
    {"git", "", "--upload-pack --receive-pack --exec", Required, Runs, "runs a program of its choosing"},
    // git: the forms of checkout, switch, restore and reset that discard
    // uncommitted changes (git-checkout(1), git-switch(1), git-restore(1),
    // git-reset(1)); a rule "git checkout *" is for switching branches.
    {"git", "checkout", "-f --force -p --patch --pathspec-from-file", None, Discards, "discards uncommitted changes"},
    {"git", "checkout", "-b -B --orphan --conflict", Required, Plain, "a branch or a conflict style"},
    {"git", "checkout", "", Required, DiscardingOperands, "restores the files, discarding their uncommitted changes", {},
     "-b -B --orphan"},
    {"git", "switch", "-f --force --discard-changes", None, Discards, "discards uncommitted changes"},
    {"git", "restore", "-W --worktree -p --patch --pathspec-from-file", None, Discards,
     "restores the working tree, discarding uncommitted changes"},
    {"git", "restore", "-s --source", Required, Plain, "a commit"},
    {"git", "restore", "", None, DiscardingOperands, "restores the files, discarding their uncommitted changes", {},
     "-S --staged"},
    {"git", "reset", "--hard --merge", None, Discards, "discards uncommitted changes"},
    // git fetch and pull: the repository named on the command line is a host
    // (git-fetch(1) GIT URLS: scheme://, [user@]host:path, transport::address).
    {"git", "fetch", "--depth --deepen --shallow-since --shallow-exclude -j --jobs --negotiation-tip --refmap -o"
     " --server-option --filter", Required, Plain, "a number, date, reference or filter"},
    {"git", "fetch", "", None, Remote, "fetches from a host the command line names", {}, "--multiple"},
    {"git", "pull", "--depth --deepen --shallow-since --shallow-exclude -j --jobs --negotiation-tip -o --server-option"
     " -s --strategy -X --strategy-option", Required, Plain, "a number, date, reference or strategy"},
    {"git", "pull", "", None, Remote, "fetches from a host the command line names"},
    {"git", "rebase", "-x", Required, Runs, "runs a command after each commit"},
    {"git", "commit", "-m --message -C --reuse-message -c --reedit-message --author --date --fixup --squash --trailer",
     Required, Plain, "a message, author or commit"},
    {"git", "commit", "-F --file", Required, Input, "reads the message from a file"},
    {"git", "tag", "-m --message", Required, Plain, "a message"},
    {"git", "tag", "-F --file", Required, Input, "reads the message from a file"},
    // go (any subcommand): programs run around the build tools or the
    // compiled binaries, flags naming programs the linker runs, other
    // sources and module files.
    {"go", "", "-toolexec", Required, Runs, "runs a program around every build tool"},
    {"go", "", "-exec", Required, Runs, "runs the compiled binaries through another program"},
    {"go", "", "-vettool", Required, Runs, "runs another program as vet"},
    {"go", "", "-ldflags -gcflags -asmflags -gccgoflags", Required, Runs,
     "passes flags to the compiler or linker, which may name programs they run"},
    {"go", "", "-overlay -modfile", Required, Code, "replaces the project's source or module files"},
    {"go", "", "-C", Required, Path, "works in another directory"},
    // just: the shell that runs the recipes, and commands of its own.
    {"just", "", "--shell --shell-arg", Required, Runs, "runs the recipes with another program"},
    {"just", "", "--shell-command --command -c", None, Runs, "runs a command of its own"},
    {"just", "", "-f --justfile --dotenv-path --dotenv-filename", Required, Code,
     "reads other recipes or environment"},
    {"just", "", "-d --working-directory", Required, Path, "works in another directory"},
    // make: other makefiles, make code and the programs recipes run.
    {"make", "", "-f --file --makefile", Required, Code, "reads another makefile"},
    {"make", "", "-E --eval", Required, Runs, "evaluates make code"},
    {"make", "", "-C --directory -I --include-dir", Required, Path, "works in or includes from another directory"},
    {"make", "", "SHELL .SHELLFLAGS MAKESHELL MAKE MAKEFLAGS MFLAGS GNUMAKEFLAGS MAKEFILES", None, Assignment,
     "sets what runs the recipes or which makefiles are read"},
    {"make", "", "*", None, Assignment, "sets a variable a recipe may run as a command"},
    // maven: settings and the project file.
    {"mvn", "", "-s --settings -gs --global-settings -f --file", Required, Code,
     "reads other settings or another project file"},
    // npm (any subcommand; npm takes unique prefixes): what runs the scripts,
    // node's options, other configuration files, programs npm calls.
    {"npm", "", "--script-shell --shell", Required, Runs, "runs the scripts with another program"},
    {"npm", "", "--node-options", Required, Runs, "passes options to every node it starts (--require loads code)"},
    {"npm", "", "--onload-script --init-module", Required, Runs, "loads a module of its choosing"},
    {"npm", "", "--editor --git --node-gyp --python", Required, Runs, "runs another program for npm's own steps"},
    {"npm", "exec", "-c --call", Required, Runs, "runs a command"},
    {"npm", "exec", "-p --package", Required, Runs, "fetches and runs another package"},
    {"npm", "", "--userconfig --globalconfig", Required, Code, "reads another configuration file"},
    {"npm", "", "--prefix --cache -C", Required, Path, "works in another directory"},
    {"npm", "", "-g --global", None, Runs, "installs or runs for the whole system (global)"},
    // The JavaScript runners: a package named by an option is fetched and run.
    {"npx", "", "-p --package", Required, Runs, "fetches and runs another package"},
    // eslint and prettier through npx: plugins and rules are code.
    {"npx", "eslint", "--plugin --rulesdir --resolve-plugins-relative-to", Required, Runs, "loads plugins or rules"},
    {"npx", "eslint", "-c --config", Required, Code, "reads another configuration file"},
    {"npx", "prettier", "--plugin", Required, Runs, "loads a plugin"},
    {"npx", "prettier", "--config", Required, Code, "reads another configuration file"},
    // pnpm exec and dlx: a package named by an option is fetched and run, a
    // command run through a shell.
    {"pnpm", "", "--package", Required, Runs, "fetches and runs another package"},
    {"pnpm", "", "-c --shell-mode", None, Runs, "runs the command through a shell"},
    {"pnpm", "", "--allow-build", Required, Runs, "lets a package's build scripts run"},
    {"pnpm", "", "-g --global", None, Runs, "installs or runs for the whole system (global)"},
    // pre-commit: another configuration is other hooks.
    {"pre-commit", "", "-c --config", Required, Code, "reads another configuration (other hooks)"},
    // pytest: plugins, configuration, the root and conftest.py search, the
    // directory it deletes before a run.
    {"pytest", "", "-p", Required, Runs, "loads a plugin module", "no:"},
    {"pytest", "", "--pyargs", None, Runs, "imports installed packages' tests"},
    {"pytest", "", "--pdbcls", Required, Runs, "loads a debugger class"},
    {"pytest", "", "-o --override-ini", Required, Runs, "overrides configuration (addopts, plugins)"},
    {"pytest", "", "--rootdir", Required, Runs, "takes another directory as its root"},
    {"pytest", "", "--confcutdir", Required, Runs, "loads conftest.py files up to another directory"},
    {"pytest", "", "-c --config-file --inifile", Required, Code, "reads another configuration file"},
    {"pytest", "", "--basetemp", Required, Removes, "removes the directory before the run"},
    {"pytest", "", "-k -m", Required, Plain, "an expression"},
    // uv run and uvx: other packages installed for the run, another
    // interpreter, environment files, indexes on other hosts.
    {"uv", "", "--with --with-editable --with-requirements --from", Required, Runs,
     "installs another package for the run"},
    {"uv", "", "-p --python", Required, Runs, "runs another interpreter"},
    {"uv", "", "--env-file", Required, Code, "reads environment variables from a file"},
    {"uv", "", "-i --index --index-url --extra-index-url --default-index -f --find-links", Required, Runs,
     "fetches packages from another host"},
    {"uvx", "", "--with --with-editable --with-requirements --from", Required, Runs,
     "installs another package for the run"},
    {"uvx", "", "-p --python", Required, Runs, "runs another interpreter"},
    {"uvx", "", "-i --index --index-url --extra-index-url --default-index -f --find-links", Required, Runs,
     "fetches packages from another host"},

    // yarn dlx: a package named by an option is fetched and run.
    {"yarn", "", "-p --package", Required, Runs, "fetches and runs another package"},
};

// Tools whose long options may be shortened to any unique prefix.
constexpr std::string_view kAbbreviating[] = {"git", "make", "npm", "pytest"};
// Tools whose options are single-dash words.
constexpr std::string_view kSingleDash[] = {"go"};

}  // namespace

std::span<const StretchOption> stretch_option_table() noexcept { return kStretchOptions; }

bool stretch_abbreviates(std::string_view tool) noexcept {
    for (const std::string_view name : kAbbreviating)
        if (name == tool) return true;
    return false;
}

bool stretch_single_dash(std::string_view tool) noexcept {
    for (const std::string_view name : kSingleDash)
        if (name == tool) return true;
    return false;
}

}  // namespace quorvane::decision

namespace quorvane {

std::vector<std::string_view> options_never_covered(std::string_view tool, std::string_view subcommand) {
    std::vector<std::string_view> names;
    for (const decision::StretchOption& row : decision::stretch_option_table()) {
        if (row.tool != tool || (!row.subcommand.empty() && row.subcommand != subcommand)) continue;
        if (row.kind == decision::Stretch::Runs || row.kind == decision::Stretch::Code)
            names.push_back(row.names.substr(0, row.names.find(' ')));
    }
    return names;
}

}  // namespace quorvane
