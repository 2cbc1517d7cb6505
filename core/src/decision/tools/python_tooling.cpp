// Python tooling: ruff's and black's checking modes and pipdeptree. From
// ruff's and black's online manuals (ruff 0.6, black 24; neither is installed
// here) and pipdeptree 2's README; none of them imports the project's code.
#include "decision/tool_model.hpp"

namespace quorvane::decision {
namespace {

using namespace table_words;

// ruff reads pyproject.toml, ruff.toml and .ruff.toml (settings, no code);
// --fix, --unsafe-fixes, --add-noqa and --output-file write and are no row.
constexpr OptionRow kRuff[] = {
    {"-q --quiet -v --verbose -s --silent -n --no-cache --isolated", None, Plain, Reads},
    {"--config", Required, PathRead, Reads},
    {"--color", Required, Plain, Reads},
    {"-V --version -h --help", None, Plain, Reads},
};
constexpr OptionRow kRuffCheck[] = {
    {"--no-fix --show-fixes --diff -w --watch --statistics -e --exit-zero --exit-non-zero-on-fix --preview"
     " --no-preview --respect-gitignore --no-respect-gitignore --force-exclude --no-force-exclude --show-files"
     " --show-settings --ignore-noqa --no-unsafe-fixes", None, Plain, Reads},
    {"--output-format --target-version --select --ignore --extend-select --extend-ignore --per-file-ignores"
     " --extend-per-file-ignores --fixable --unfixable --extend-fixable --exclude --extend-exclude --line-length"
     " --dummy-variable-rgx --stdin-filename --extension", Required, Plain, Reads},
};
// ruff format rewrites files unless --check or --diff only reports.
constexpr OptionRow kRuffFormat[] = {
    {"--check --diff", None, Plain, Reads},
    {"--preview --no-preview --respect-gitignore --no-respect-gitignore --force-exclude"
     " --no-force-exclude", None, Plain, Reads},
    {"--exclude --line-length --target-version --stdin-filename --range --extension", Required, Plain, Reads},
};
constexpr SubcommandModel kRuffSubcommands[] = {
    {"check", kRuffCheck, O::PathRead},
    {"format", kRuffFormat, O::PathRead, {}, "--check --diff"},
    {"version", {}, O::None},
    {"rule", {}, O::Plain},
    {"linter", {}, O::None},
    {"config", {}, O::Plain},
};

// black rewrites files unless --check or --diff only reports; -c formats
// the code given and prints it.
constexpr OptionRow kBlack[] = {
    {"--check --diff", None, Plain, Reads},
    {"-c --code", Required, Plain, Reads},
    {"--pyi --ipynb -x --skip-source-first-line -S --skip-string-normalization -C"
     " --skip-magic-trailing-comma --preview --unstable --color --no-color --fast --safe -q --quiet -v --verbose",
     None, Plain, Reads},
    {"-l --line-length -t --target-version --python-cell-magics --enable-unstable-feature --required-version"
     " --include --exclude --extend-exclude --force-exclude --stdin-filename -W --workers", Required, Plain, Reads},
    {"--config", Required, PathRead, Reads},
    {"--version -h --help", None, Plain, Reads},
};

// pipdeptree lists the packages of its own interpreter; --python runs
// another, --graph-output runs graphviz.
constexpr OptionRow kPipdeptree[] = {
    {"-r --reverse -j --json --json-tree --mermaid -f --freeze -a --all -l --local-only -u --user-only -w --warn",
     None, Plain, Reads},
    {"-p --packages -e --exclude -d --depth --encoding", Required, Plain, Reads},
    {"--path", Required, PathRead, Reads},
    {"--python", Required, Program, Runs},
    {"--graph-output", Required, Program, Runs},
    {"-v --version -h --help", None, Plain, Reads},
};

constexpr ToolModel kModels[] = {
    {"ruff", Style::NoAbbrev, kRuff, O::None, kRuffSubcommands, Special::None, false, false},
    {"black", Style::NoAbbrev, kBlack, O::PathRead, {}, Special::None, false, false, "--check --diff -c --code"},
    {"pipdeptree", Style::NoAbbrev, kPipdeptree, O::None, {}, Special::None, false, false},
};

}  // namespace

std::span<const ToolModel> python_tooling_models() noexcept { return kModels; }

}  // namespace quorvane::decision
