// Commands that run the command written after their own words: wrappers
// (sudo CMD) and runners (uv run CMD); the command is analysed as nested code.
#include "decision/decision_detail.hpp"
#include "quorvane/decision.hpp"

namespace quorvane::decision {
namespace {

// name, short options taking a value, long ones, operands before the
// command, NAME=VALUE words, then for runners the subcommand, the words
// after which the command starts, the options whose value is a command line,
// joined words, another host, a package fetched to run. Options are the --help of each tool (coreutils
// 9, util-linux 2.38, sudo 1.9, uv 0.4, poetry 1.8, pipenv 2023, pdm 2, hatch
// 1.9, rye 0.3, conda 23, npm 9, pnpm 8, yarn 4, bun 1, bundler 2, docker 24
// and compose v2, kubectl 1.28, nix 2.18, direnv 2.32, mise 2024, asdf 0.14,
// just 1.25, OpenSSH 9); a runner's options before its subcommand are the
// tool's global ones, listed with the rest.
constexpr Wrapper kWrappers[] = {
    {"sudo", "CDghpRrTtUu", ",--chdir,--close-from,--group,--host,--prompt,--chroot,--role,--type,--other-user,--user,--command-timeout,", 0, true},
    {"doas", "Cu", "", 0, false},
    // env -S: its value is split into the command line (coreutils).
    {"env", "CSu", ",--chdir,--split-string,--unset,", 0, true, {}, {}, ",-S,--split-string,"},
    {"nice", "n", ",--adjustment,", 0, false},
    {"ionice", "cnp", ",--class,--classdata,--pid,", 0, false},
    {"timeout", "ks", ",--kill-after,--signal,", 1, false},
    {"nohup", "", "", 0, false},
    {"time", "fo", ",--format,--output,", 0, false},
    {"command", "", "", 0, false},
    {"exec", "a", "", 0, false},
    {"builtin", "", "", 0, false},
    {"stdbuf", "eio", ",--input,--output,--error,", 0, false},
    {"setsid", "", "", 0, false},
    {"xargs", "aEdIiLlnPs", ",--arg-file,--delimiter,--eof,--replace,--max-lines,--max-args,--max-procs,--max-chars,--process-slot-var,", 0, false},
    // watch hands its words, joined, to sh -c (procps).
    {"watch", "dn", ",--interval,--differences,", 0, false, {}, {}, {}, true},
    {"strace", "abeIoOpPsSuUX", ",--output,--attach,--user,", 0, false},
    {"ltrace", "aenopsuX", ",--output,", 0, false},
    {"chroot", "", ",--userspec,--groups,", 1, false},
    {"unshare", "", "", 0, false},
    {"nsenter", "tSGw", ",--target,--setuid,--setgid,--wd,", 0, false},
    // flock FILE -c COMMAND runs the command line through sh -c (util-linux).
    {"flock", "wE", ",--timeout,--conflict-exit-code,", 1, false, {}, {}, ",-c,--command,"},
    {"taskset", "", "", 1, false},
    {"chrt", "", "", 1, false},
    {"busybox", "", "", 0, false},
    {"caffeinate", "tw", "", 0, false},
    {"coproc", "", "", 0, false},

    // Python project runners: the command runs in the project's environment.
    {"uv", "pfiCw", ",--with,--with-editable,--with-requirements,--python,--package,--extra,--group,--only-group,--env-file,--directory,--project,--index,--default-index,--index-url,--extra-index-url,--find-links,--config-file,--cache-dir,--color,--config-setting,", 0, false, "run"},
    {"uv", "pfiCw", ",--from,--with,--with-editable,--with-requirements,--python,--index,--default-index,--index-url,--extra-index-url,--find-links,--config-file,--cache-dir,--color,--directory,--project,", 0, false, "tool run", {}, {}, false, false, true},
    {"uvx", "pfiCw", ",--from,--with,--with-editable,--with-requirements,--python,--index,--default-index,--index-url,--extra-index-url,--find-links,--config-file,--cache-dir,--color,--directory,--project,", 0, false, {}, {}, {}, false, false, true},
    {"poetry", "CP", ",--directory,--project,", 0, false, "run"},
    {"pipenv", "", ",--python,", 0, false, "run"},
    {"pdm", "p", ",--project,--venv,", 0, false, "run"},
    {"hatch", "e", ",--env,--data-dir,--cache-dir,--config,", 0, false, "run"},
    {"rye", "", ",--pyproject,", 0, false, "run"},
    {"conda", "np", ",--name,--prefix,--cwd,", 0, false, "run"},
    {"mamba", "np", ",--name,--prefix,--cwd,", 0, false, "run"},
    // JavaScript runners: a package's binary, fetched when it is missing.
    {"npm", "pw", ",--package,--workspace,--prefix,", 0, false, "exec", {}, ",-c,--call,"},
    {"npx", "p", ",--package,", 0, false, {}, {}, ",-c,--call,"},
    {"pnpm", "FC", ",--filter,--dir,--workspace-dir,--reporter,", 0, false, "exec"},
    {"pnpm", "FC", ",--filter,--dir,--workspace-dir,--reporter,--package,--allow-build,", 0, false, "dlx", {}, {}, false, false, true},
    {"yarn", "", ",--cwd,", 0, false, "exec"},
    {"yarn", "p", ",--cwd,--package,", 0, false, "dlx", {}, {}, false, false, true},
    {"bunx", "p", ",--package,", 0, false, {}, {}, {}, false, false, true},
    {"bun", "p", ",--package,--cwd,", 0, false, "x", {}, {}, false, false, true},
    {"bundle", "", ",--gemfile,", 0, false, "exec"},
    // Containers and clusters: the command runs inside a container or pod.
    {"docker", "euwcHl", ",--env,--env-file,--user,--workdir,--detach-keys,--context,--host,--config,--log-level,", 1, false, "exec"},
    {"docker", "euwcHlvpmh", ",--env,--env-file,--user,--workdir,--volume,--publish,--name,--entrypoint,--network,--mount,--label,--label-file,--platform,--memory,--cpus,--add-host,--device,--cap-add,--cap-drop,--security-opt,--hostname,--restart,--pull,--gpus,--ulimit,--tmpfs,--log-driver,--log-opt,--ipc,--pid,--runtime,--shm-size,--expose,--dns,--link,--cidfile,--stop-signal,--group-add,--context,--host,--config,--log-level,", 1, false, "run"},
    {"docker", "euwcHlfp", ",--env,--env-file,--user,--workdir,--index,--file,--project-name,--profile,--project-directory,--context,--host,--config,", 1, false, "compose exec"},
    {"docker", "euwcHlfpvl", ",--env,--env-file,--user,--workdir,--volume,--publish,--name,--entrypoint,--label,--file,--project-name,--profile,--project-directory,--context,--host,--config,", 1, false, "compose run"},
    {"docker-compose", "euwfp", ",--env,--env-file,--user,--workdir,--index,--file,--project-name,--profile,--project-directory,", 1, false, "exec"},
    {"docker-compose", "euwfpvl", ",--env,--env-file,--user,--workdir,--volume,--publish,--name,--entrypoint,--label,--file,--project-name,--profile,--project-directory,", 1, false, "run"},
    {"podman", "euwv", ",--env,--env-file,--user,--workdir,--detach-keys,", 1, false, "exec"},
    {"kubectl", "cnf", ",--container,--namespace,--filename,--context,--kubeconfig,--cluster,--user,--pod-running-timeout,", 1, false, "exec"},
    // Environment runners.
    {"nix", "", ",--profile,--arg,--argstr,--expr,--file,--override-input,--redirect,", 0, false, "develop", ",-c,--command,"},
    {"nix", "", ",--profile,--arg,--argstr,--expr,--file,--override-input,", 0, false, "shell", ",-c,--command,"},
    {"direnv", "", "", 1, false, "exec"},
    {"mise", "jC", ",--jobs,--cd,", 0, false, "exec", ",--,", ",-c,--command,"},
    {"mise", "jC", ",--jobs,--cd,", 0, false, "x", ",--,", ",-c,--command,"},
    {"asdf", "", "", 0, false, "exec"},
    // just --command runs its words with the recipes' environment.
    {"just", "df", ",--justfile,--working-directory,--dotenv-filename,--dotenv-path,--set,--shell,--shell-arg,--chooser,--color,", 0, false, {}, ",--command,-c,"},
    // ssh HOST COMMAND runs the command on the host.
    {"ssh", "BbcDEeFIiJLlmOopQRSWw", "", 1, false, {}, {}, {}, false, true},
};

bool listed(std::string_view list, std::string_view word) {
    if (word.empty() || list.empty()) return false;
    for (std::size_t at = list.find(word); at != std::string_view::npos; at = list.find(word, at + 1))
        if (at > 0 && list[at - 1] == ',' && at + word.size() < list.size() && list[at + word.size()] == ',')
            return true;
    return false;
}

// How many words an option word takes (itself and its value): 1 or 2.
std::size_t option_length(const Wrapper& row, std::string_view word) {
    if (word.starts_with("--")) return word.find('=') == std::string_view::npos && listed(row.long_with_value, word) ? 2 : 1;
    for (std::size_t c = 1; c < word.size(); ++c) {
        if (row.short_with_value.find(word[c]) == std::string_view::npos) continue;
        return c + 1 == word.size() ? 2 : 1;
    }
    return 1;
}

// An option whose value is a command line: the value, attached or the next word.
bool script_value(const Wrapper& row, std::span<const std::string_view> words, std::size_t k,
                  std::string_view& script) {
    const std::string_view word = words[k];
    if (listed(row.script_options, word)) {
        script = k + 1 < words.size() ? words[k + 1] : std::string_view();
        return true;
    }
    const std::size_t equals = word.find('=');
    if (word.starts_with("--") && equals != std::string_view::npos && listed(row.script_options, word.substr(0, equals))) {
        script = word.substr(equals + 1);
        return true;
    }
    if (!word.starts_with("--") && word.size() > 2 && listed(row.script_options, word.substr(0, 2))) {
        script = word.substr(2);
        return true;
    }
    return false;
}

// Past the row's subcommand words from the start (options may come before
// each); npos when the words are not the subcommand.
std::size_t past_subcommand(const Wrapper& row, std::span<const std::string_view> words) {
    std::size_t k = 0;
    std::string_view rest = row.words;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        const std::string_view expected = rest.substr(0, space);
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        while (k < words.size() && words[k].size() > 1 && words[k].starts_with('-') && words[k] != "--")
            k += option_length(row, words[k]);
        if (k >= words.size() || words[k] != expected) return std::string_view::npos;
        ++k;
    }
    return k;
}

WrappedCommand scan_command(const Wrapper& row, std::span<const std::string_view> words, std::size_t k) {
    WrappedCommand found{&row, words.size(), {}};
    std::size_t operands = row.operands;
    while (k < words.size()) {
        const std::string_view w = words[k];
        if (!row.command_after.empty() && listed(row.command_after, w)) {
            found.at = k + 1;
            return found;
        }
        if (!row.script_options.empty() && script_value(row, words, k, found.script)) return found;
        if (w == "--" && row.command_after.empty()) {
            found.at = k + 1;
            return found;
        }
        if (row.assignments && w.find('=') != std::string_view::npos && !w.starts_with('-')) {
            ++k;
        } else if (w.size() > 1 && w[0] == '-') {
            k += option_length(row, w);
        } else if (operands > 0 || !row.command_after.empty()) {
            if (operands > 0) --operands;
            ++k;
        } else {
            found.at = k;
            return found;
        }
    }
    return found;
}

}  // namespace

std::span<const Wrapper> wrapper_table() noexcept { return kWrappers; }

bool is_wrapper_name(std::string_view tool) noexcept {
    for (const Wrapper& row : kWrappers)
        if (row.name == tool) return true;
    return false;
}

WrappedCommand find_wrapped(std::string_view tool, std::span<const std::string_view> words) noexcept {
    for (const Wrapper& row : kWrappers) {
        if (row.name != tool) continue;
        const std::size_t start = past_subcommand(row, words);
        if (start != std::string_view::npos) return scan_command(row, words, start);
    }
    return {};
}

}  // namespace quorvane::decision

namespace quorvane {

std::optional<RunnerCommand> runner_command(const std::vector<std::string>& words) {
    if (words.empty()) return std::nullopt;
    const std::vector<std::string_view> rest(words.begin() + 1, words.end());
    const decision::WrappedCommand wrapped = decision::find_wrapped(words.front(), rest);
    if (wrapped.wrapper == nullptr || (wrapped.script.empty() && wrapped.at >= rest.size())) return std::nullopt;
    const decision::Wrapper& row = *wrapped.wrapper;
    return RunnerCommand{1 + wrapped.at, !wrapped.script.empty() || row.joins || row.remote || row.fetches};
}

}  // namespace quorvane
