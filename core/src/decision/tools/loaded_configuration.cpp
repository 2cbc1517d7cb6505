// The configuration files tools load from the directory they run in, the
// project or its repository, and the keys there that run programs or choose hosts.
// A command of a tool whose file sets such a key is not understood, even
// when it only asks for the tool's version. Sources: git 2.39's git-config(1),
// gitattributes(5) and gitmodules(5); npm 9's npmrc(5) and config(7); the
// pnpm, yarn, cargo, rustup, pip, pytest, tox, mypy and pylint documentation
// as cited per row; "obs" is observed on this machine with a marker program.
#include "decision/directory_configuration.hpp"

namespace quorvane::decision {
namespace {

using enum ConfigFormat;
using enum ConfigPlace;
using enum ConfigTrigger;

// The uses of npm, pnpm and yarn that read only the local tree (ls, why,
// --version and --help): a registry host the configuration chooses matters
// to every other use.
constexpr std::string_view kRegistryUses =
    "!npm,npm ls,npm list,npm why,npm explain,pnpm,pnpm ls,pnpm list,pnpm why,yarn,yarn list,yarn why";

constexpr LoadedConfiguration kLoadedConfiguration[] = {
    // git: the repository's own configuration, read by every git command
    // (git-config(1) FILES: $GIT_DIR/config, and a worktree's config.worktree
    // with extensions.worktreeConfig, which these rows read too).
    {"git", "config", GitConfig, Repository, "core.fsmonitor", NotFalse,
     "runs its program at status, diff, ls-files and describe", "git-config(1) core.fsmonitor; obs"},
    {"git", "config", GitConfig, Repository, "core.pager", Set,
     "pipes the output of log, show and diff through a program",
     "git-config(1) core.pager"},
    {"git", "config", GitConfig, Repository, "pager.*", Set, "pipes a subcommand's output through a program",
     "git-config(1) pager.<cmd>"},
    {"git", "config", GitConfig, Repository, "diff.external", Set, "runs a program for every diff",
     "git-config(1) diff.external; obs"},
    {"git", "config", GitConfig, Repository, "diff.*.command", Set, "runs a diff driver's program",
     "gitattributes(5) Defining an external diff driver"},
    {"git", "config", GitConfig, Repository, "diff.*.textconv", Set,
     "runs a program on files before diff, log -p, show and blame",
     "gitattributes(5) Performing text diffs of binary files; obs"},
    {"git", "config", GitConfig, Repository, "filter.*", Set,
     "runs a clean or smudge program on files status and diff read",
     "gitattributes(5) filter; obs"},
    {"git", "config", GitConfig, Repository, "core.sshcommand", Set, "runs a program to reach remotes",
     "git-config(1) core.sshCommand"},
    {"git", "config", GitConfig, Repository, "alias.*", Set, "defines commands, \"!\" ones run by the shell",
     "git-config(1) alias.*"},
    {"git", "config", GitConfig, Repository, "gpg.program", Set,
     "runs a program to check signatures (log --show-signature)",
     "git-config(1) gpg.program"},
    {"git", "config", GitConfig, Repository, "gpg.*.program", Set, "runs a program to check signatures",
     "git-config(1) gpg.<format>.program"},
    {"git", "config", GitConfig, Repository, "include.path", Set, "loads another configuration file",
     "git-config(1) INCLUDES"},
    {"git", "config", GitConfig, Repository, "includeif.*.path", Set, "loads another configuration file",
     "git-config(1) Conditional includes"},
    {"git", "config", GitConfig, Repository, "core.worktree", Set, "takes another directory as the working tree",
     "git-config(1) core.worktree"},
    {"git", "config", GitConfig, Repository, "core.alternaterefscommand", Set, "runs a program to list references",
     "git-config(1) core.alternateRefsCommand"},
    // A remote's URL with a password or token in it: printed by the uses
    // that show remotes and configuration.
    {"git", "config", GitConfig, Repository, "remote.*.url", Credentials, "prints the password or token in a remote's URL",
     "git-remote(1) -v, get-url; git-config(1) --list, --get", "git remote,git remote get-url,git config"},
    {"git", "config", GitConfig, Repository, "remote.*.pushurl", Credentials,
     "prints the password or token in a remote's URL", "git-remote(1) -v, get-url; git-config(1) --list, --get",
     "git remote,git remote get-url,git config"},
    // git status and diff write the refreshed index, which runs the
    // post-index-change hook (githooks(5); obs).
    {"git", "hooks/post-index-change", Exists, Repository, "", Set,
     "is a hook git runs when status or diff refresh the index",
     "githooks(5) post-index-change; obs", "git status,git diff,git describe,git submodule status"},
    // git status and diff run git in every populated submodule (a gitlink of
    // the index, named in .gitmodules or not), which reads that repository's
    // own configuration: its rows above are checked there too.
    {"git", ".gitmodules", GitConfig, WorkingTree, "submodule.*.path", Populated,
     "is a repository of its own that git runs git in", "gitmodules(5); obs",
     "git status,git diff,git describe,git submodule status"},
    {"git", "index", GitIndex, Repository, "", Populated, "is a repository of its own (a gitlink) that git runs git in",
     "gitformat-index(5); obs", "git status,git diff,git describe,git submodule status"},

    // npm, and pnpm and yarn 1, which read .npmrc too: the project's .npmrc
    // (npmrc(5) FILES: "per-project config file (/path/to/my/project/.npmrc)").
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "registry", Set,
     "chooses the registry host npm sends requests and tokens to",
     "config(7) registry", kRegistryUses},
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "*:registry", Set, "chooses a scope's registry host",
     "npmrc(5) scoped registries", kRegistryUses},
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "proxy", Set, "sends requests through a proxy host",
     "config(7) proxy", kRegistryUses},
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "https-proxy", Set, "sends requests through a proxy host",
     "config(7) https-proxy", kRegistryUses},
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "http-proxy", Set, "sends requests through a proxy host",
     "pnpm.io/npmrc http-proxy", kRegistryUses},
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "git", Set, "runs another program as git", "config(7) git"},
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "script-shell", Set, "runs scripts with another program",
     "config(7) script-shell"},
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "node-options", Set, "passes options to node (--require loads code)",
     "config(7) node-options"},
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "shell", Set, "runs another shell", "config(7) shell"},
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "editor", Set, "runs another editor", "config(7) editor"},
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "browser", Set, "runs another browser", "config(7) browser"},
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "node-gyp", Set, "runs another node-gyp", "config(7) node-gyp"},
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "onload-script", Set, "loads a module when npm starts",
     "config(7) of npm 6 onload-script"},
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "init-module", Set, "loads a module", "config(7) init-module"},
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "userconfig", Set, "reads another configuration file",
     "config(7) userconfig"},
    {"npm npx pnpm yarn", ".npmrc", Npmrc, Upward, "globalconfig", Set, "reads another configuration file",
     "config(7) globalconfig"},
    {"pnpm", ".npmrc", Npmrc, Upward, "*pnpmfile", Set, "loads another pnpmfile (JavaScript)",
     "pnpm.io/npmrc pnpmfile"},
    {"pnpm", ".pnpmfile.cjs", Exists, Upward, "", Set, "is JavaScript pnpm loads (its hooks run)", "pnpm.io/pnpmfile"},
    {"yarn", ".yarnrc", Yarnrc, Upward, "yarn-path", Set, "runs another JavaScript file as yarn",
     "yarnpkg.com/en/docs/yarnrc yarn-path"},
    {"yarn", ".yarnrc", Yarnrc, Upward, "--*", Set, "adds options to every yarn command", "yarnpkg.com/en/docs/yarnrc"},
    {"yarn", ".yarnrc", Yarnrc, Upward, "registry", Set, "chooses the registry host", "yarnpkg.com/en/docs/yarnrc",
     kRegistryUses},
    {"yarn", ".yarnrc", Yarnrc, Upward, "*proxy", Set, "sends requests through a proxy host",
     "yarnpkg.com/en/docs/cli/config", kRegistryUses},
    {"yarn", ".yarnrc.yml", YamlTop, Upward, "yarnPath", Set, "runs another JavaScript file as yarn",
     "yarnpkg.com/configuration/yarnrc yarnPath"},
    {"yarn", ".yarnrc.yml", YamlTop, Upward, "plugins", Set, "loads plugins (JavaScript)",
     "yarnpkg.com/configuration/yarnrc plugins"},
    {"yarn", ".yarnrc.yml", YamlTop, Upward, "npmRegistryServer", Set, "chooses the registry host",
     "yarnpkg.com/configuration/yarnrc npmRegistryServer", kRegistryUses},
    {"yarn", ".yarnrc.yml", YamlTop, Upward, "npmScopes", Set, "chooses scopes' registry hosts",
     "yarnpkg.com/configuration/yarnrc npmScopes", kRegistryUses},
    {"yarn", ".yarnrc.yml", YamlTop, Upward, "http*Proxy", Set, "sends requests through a proxy host",
     "yarnpkg.com/configuration/yarnrc httpProxy", kRegistryUses},

    // cargo: .cargo/config.toml (and the older .cargo/config) in the
    // directory it runs in and every parent (cargo reference, config,
    // "Hierarchical structure").
    {"cargo", ".cargo/config.toml", Toml, Upward, "build.rustc*", Set, "runs another compiler or a wrapper around it",
     "cargo reference config build.rustc, build.rustc-wrapper"},
    {"cargo", ".cargo/config.toml", Toml, Upward, "build.rustdoc", Set, "runs another rustdoc",
     "cargo reference config build.rustdoc"},
    {"cargo", ".cargo/config.toml", Toml, Upward, "target.*.runner", Set, "runs built programs through another program",
     "cargo reference config target.<triple>.runner"},
    {"cargo", ".cargo/config.toml", Toml, Upward, "target.*.linker", Set, "runs another linker",
     "cargo reference config target.<triple>.linker"},
    {"cargo", ".cargo/config.toml", Toml, Upward, "*rustflags", Set,
     "passes flags to the compiler (-C linker= runs a program)",
     "cargo reference config build.rustflags"},
    {"cargo", ".cargo/config.toml", Toml, Upward, "alias.*", Set, "defines commands", "cargo reference config [alias]"},
    {"cargo", ".cargo/config.toml", Toml, Upward, "registries.*", Set, "chooses registry hosts",
     "cargo reference config [registries]"},
    {"cargo", ".cargo/config.toml", Toml, Upward, "registry.*", Set, "chooses the registry or its credential program",
     "cargo reference config [registry]"},
    {"cargo", ".cargo/config.toml", Toml, Upward, "source.*", Set, "replaces where packages come from",
     "cargo reference config [source]"},
    {"cargo", ".cargo/config.toml", Toml, Upward, "credential-provider", Set, "runs a credential program",
     "cargo reference config credential-provider"},
    {"cargo", ".cargo/config.toml", Toml, Upward, "http.proxy", Set, "sends requests through a proxy host",
     "cargo reference config http.proxy"},
    {"cargo", ".cargo/config.toml", Toml, Upward, "net.git-fetch-with-cli", Set, "runs git",
     "cargo reference config net"},
    {"cargo", ".cargo/config.toml", Toml, Upward, "env.*", Set, "sets variables of compilers and build scripts",
     "cargo reference config [env]"},
    {"cargo", ".cargo/config.toml", Toml, Upward, "doc.browser", Set, "runs a browser",
     "cargo reference config doc.browser"},
    {"cargo", ".cargo/config", Toml, Upward, "*", Set, "is cargo's configuration (the older name): it may run programs",
     "cargo reference config \"Hierarchical structure\""},

    // rustup, behind rustc and cargo: the toolchain file nearest the
    // directory (rustup book, Overrides, "The toolchain file").
    {"rustc cargo rustdoc rustup", "rust-toolchain.toml", Toml, Upward, "toolchain.path", Set,
     "runs the compiler of a directory of its choosing", "rustup book, Overrides, toolchain file path"},
    {"rustc cargo rustdoc rustup", "rust-toolchain", WholeText, Upward, "", PathValue,
     "names the toolchain rustup runs", "rustup book, Overrides, toolchain file"},

    // pip in the project's virtual environment: a virtual environment the
    // repository holds is its code (pip's own script, and the .pth files
    // whose import lines Python runs at start: site.py); <sys.prefix>/pip.conf
    // (pip config debug "site").
    {"pip pip3 python python3", "", Committed, Environment, "", Set,
     "is committed to the repository: its programs (bin/ links to any interpreter) and the .pth files its Python "
     "runs at start come from there", "site.py docstring; venv(7) pyvenv.cfg; obs"},
    {"pip pip3", "pip.conf", Ini, Environment, "*.index-url", Set, "chooses the index host",
     "pip.pypa.io configuration"},
    {"pip pip3", "pip.conf", Ini, Environment, "*.extra-index-url", Set, "chooses an index host",
     "pip.pypa.io configuration"},
    {"pip pip3", "pip.conf", Ini, Environment, "*.find-links", Set, "chooses where packages come from",
     "pip.pypa.io configuration"},
    {"pip pip3", "pip.conf", Ini, Environment, "*.proxy", Set, "sends requests through a proxy host",
     "pip.pypa.io configuration"},
    {"pip pip3", "pip.conf", Ini, Environment, "*.trusted-host", Set, "takes a host without TLS",
     "pip.pypa.io configuration"},
    {"pip pip3", "pip.conf", Ini, Environment, "*.python", Set, "runs another interpreter", "pip 23.1 --python"},

    // pytest: its ini file (pytest ini-options: pytest.ini, pyproject.toml,
    // tox.ini, setup.cfg); conftest.py is imported even for --version (obs).
    {"pytest py.test", "pytest.ini", Ini, Upward, "pytest.addopts", RunningOptions,
     "adds options that load plugins or code",
     "docs.pytest.org reference addopts"},
    {"pytest py.test", "pyproject.toml", Toml, Upward, "tool.pytest.ini_options.addopts", RunningOptions,
     "adds options that load plugins or code", "docs.pytest.org reference addopts"},
    {"pytest py.test", "tox.ini", Ini, Upward, "pytest.addopts", RunningOptions,
     "adds options that load plugins or code",
     "docs.pytest.org reference addopts"},
    {"pytest py.test", "setup.cfg", Ini, Upward, "tool:pytest.addopts", RunningOptions,
     "adds options that load plugins or code", "docs.pytest.org reference addopts"},
    {"pytest py.test", "conftest.py", Exists, Upward, "", Set, "is Python code pytest imports, even for --version",
     "docs.pytest.org conftest.py; obs"},
    // tox installs and loads the plugins its configuration requires.
    {"tox", "tox.ini", Ini, Upward, "tox.requires", Set, "installs and loads plugins", "tox.wiki config requires"},
    {"tox", "pyproject.toml", Toml, Upward, "tool.tox.requires", Set, "installs and loads plugins",
     "tox.wiki config requires"},
    // mypy's and pylint's plugins are Python modules they import.
    {"mypy", "mypy.ini", Ini, Upward, "mypy.plugins", Set, "imports plugin modules",
     "mypy.readthedocs.io config plugins"},
    {"mypy", "setup.cfg", Ini, Upward, "mypy.plugins", Set, "imports plugin modules",
     "mypy.readthedocs.io config plugins"},
    {"mypy", "pyproject.toml", Toml, Upward, "tool.mypy.plugins", Set, "imports plugin modules",
     "mypy.readthedocs.io config plugins"},
    {"pylint", ".pylintrc", Ini, Upward, "*.load-plugins", Set, "imports plugin modules",
     "pylint.readthedocs.io load-plugins"},
    {"pylint", ".pylintrc", Ini, Upward, "*.init-hook", Set, "runs Python code", "pylint.readthedocs.io init-hook"},
    {"pylint", "pylintrc", Ini, Upward, "*.load-plugins", Set, "imports plugin modules",
     "pylint.readthedocs.io load-plugins"},
    {"pylint", "pylintrc", Ini, Upward, "*.init-hook", Set, "runs Python code", "pylint.readthedocs.io init-hook"},
    {"pylint", "pyproject.toml", Toml, Upward, "tool.pylint.*.load-plugins", Set, "imports plugin modules",
     "pylint.readthedocs.io load-plugins"},
    {"pylint", "pyproject.toml", Toml, Upward, "tool.pylint.*.init-hook", Set, "runs Python code",
     "pylint.readthedocs.io init-hook"},
};

}  // namespace

std::span<const LoadedConfiguration> loaded_configuration_table() noexcept { return kLoadedConfiguration; }

}  // namespace quorvane::decision
