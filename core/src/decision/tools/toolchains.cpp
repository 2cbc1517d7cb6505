// Language toolchains: their query subcommands. npm 9 and pip 23 (the options
// from "npm help ls" and "pip list --help" on this Debian machine), cargo 1.65
// ("cargo tree --help"); pnpm 8, yarn 1 and go 1.21 are not installed here:
// their lists are from their documentation. Registries, indexes, proxies and
// configuration chosen on the command line are not understood.
#include "decision/tool_model.hpp"

namespace quorvane::decision {
namespace {

using namespace table_words;


// npm's parser (nopt) takes unique prefixes of long options.
constexpr OptionRow kNpm[] = {
    {"-a --all -g --global --json -l --long -p --parseable --link --unicode --production --dev"
     " --no-audit --no-fund -s --silent -q --quiet -d --no-color --offline --prefer-offline"
     " --workspaces --include-workspace-root", None, Plain, Reads},
    {"--depth --omit --include --loglevel --color -w --workspace", Required, Plain, Reads},
    {"--registry --proxy --https-proxy", Required, Host, Reaches},
    {"--userconfig --globalconfig --prefix --cache", Required, Program, Loads},
    {"-v --version -h --help", None, Plain, Reads},
};
// "npm audit" asks the configured registry about the lock file ("audit fix"
// is an operand).
constexpr SubcommandModel kNpmSubcommands[] = {
    {"ls", {}, O::Plain}, {"list", {}, O::Plain}, {"outdated", {}, O::Plain}, {"view", {}, O::Plain},
    {"info", {}, O::Plain}, {"show", {}, O::Plain}, {"why", {}, O::Plain}, {"explain", {}, O::Plain},
    {"audit", {}, O::None},
};
constexpr OptionRow kPnpm[] = {
    {"-r --recursive --json --long --parseable -P --prod -D --dev --global -g --no-optional", None, Plain, Reads},
    {"--filter -F --depth", Required, Plain, Reads},
    {"--registry", Required, Host, Reaches},
    {"-C --dir", Required, Directory, Reads},
    {"-v --version -h --help", None, Plain, Reads},
};
constexpr SubcommandModel kPnpmSubcommands[] = {
    {"ls", {}, O::Plain}, {"list", {}, O::Plain}, {"outdated", {}, O::Plain}, {"why", {}, O::Plain},
    {"view", {}, O::Plain}, {"info", {}, O::Plain},
};
constexpr OptionRow kYarn[] = {
    {"--json --no-progress --silent -s", None, Plain, Reads},
    {"--pattern --depth", Required, Plain, Reads},
    {"--registry", Required, Host, Reaches},
    {"--cwd", Required, Directory, Reads},
    {"-v --version -h --help", None, Plain, Reads},
};
constexpr SubcommandModel kYarnSubcommands[] = {
    {"list", {}, O::Plain}, {"info", {}, O::Plain}, {"why", {}, O::Plain}, {"outdated", {}, O::Plain},
};

// pip's parser (optparse) takes unique prefixes of long options.
constexpr OptionRow kPip[] = {
    {"-v --verbose -q --quiet --isolated --no-input --no-color --disable-pip-version-check --require-virtualenv"
     " --no-cache-dir -h --help -V --version", None, Plain, Reads},
    {"--timeout --retries --exists-action --progress-bar --format", Required, Plain, Reads},
    {"--log --log-file", Required, PathWritten, Writes},
    {"-i --index-url --extra-index-url -f --find-links --proxy --trusted-host", Required, Host, Reaches},
    {"--python", Required, Program, Runs},
    {"--cert --client-cert", Required, PathRead, Reads},
    {"--cache-dir", Required, PathWritten, Writes},
};
constexpr OptionRow kPipList[] = {
    {"-o --outdated -u --uptodate -e --editable -l --local --user --pre --not-required --include-editable"
     " --exclude-editable --no-index", None, Plain, Reads},
    {"--format --exclude", Required, Plain, Reads},
    {"--path", Required, PathRead, Reads},
};
constexpr OptionRow kPipShow[] = {{"-f --files", None, Plain, Reads}};
constexpr OptionRow kPipFreeze[] = {
    {"-l --local --user --all --exclude-editable", None, Plain, Reads},
    {"-r --requirement --path", Required, PathRead, Reads},
    {"--exclude", Required, Plain, Reads},
};
constexpr SubcommandModel kPipSubcommands[] = {
    {"list", kPipList, O::None}, {"show", kPipShow, O::Plain}, {"freeze", kPipFreeze, O::None},
};

// cargo's parser takes no abbreviations. --config and -Z load configuration
// that can run programs (build.rustc-wrapper).
constexpr OptionRow kCargo[] = {
    {"-q --quiet -v --verbose --locked --offline --frozen -h --help -V --version --all-features --no-default-features"
     " --workspace --all-targets -d --duplicates --no-dedupe --no-deps --list", None, Plain, Reads},
    {"--color -p --package --features -F --target --depth --prefix --format --charset --edges -e --invert -i"
     " --format-version --filter-platform --exclude --prune", Required, Plain, Reads},
    {"--manifest-path", Required, PathRead, Reads},
    {"--config -Z", Required, Program, Loads},
};
// cargo search asks the configured registry (a built-in, so no alias of the
// project's configuration replaces it); one chosen on the command line is not understood.
constexpr OptionRow kCargoSearch[] = {
    {"--limit", Required, Plain, Reads},
    {"--index --registry", Required, Host, Reaches},
};
constexpr SubcommandModel kCargoSubcommands[] = {
    {"tree", {}, O::None}, {"metadata", {}, O::None}, {"search", kCargoSearch, O::Plain},
};

// go's flags are single-dash words (also --name). -toolexec and -exec run
// programs; -export and -compiled build; env -w and -u write go's settings.
constexpr OptionRow kGoList[] = {
    {"-json -m -deps -e -find -test -u -versions -retracted -reuse", None, Plain, Reads},
    {"-f -mod -tags", Required, Plain, Reads},
    {"-modfile -overlay", Required, PathRead, Reads},
    {"-C", Required, Directory, Reads},
    {"-export -compiled", None, Plain, Runs},
    {"-toolexec -exec", Required, Program, Runs},
};
constexpr OptionRow kGoEnv[] = {{"-json -changed", None, Plain, Reads}, {"-w -u", None, Plain, Writes}};
constexpr OptionRow kGoVersion[] = {{"-m -v", None, Plain, Reads}};
constexpr OptionRow kGoDoc[] = {{"-all -c -cmd -short -src -u", None, Plain, Reads}};
constexpr SubcommandModel kGoSubcommands[] = {
    {"list", kGoList, O::Plain}, {"env", kGoEnv, O::Plain}, {"version", kGoVersion, O::PathRead},
    {"doc", kGoDoc, O::Plain},
};

constexpr OptionRow kGo[] = {{"-h --help", None, Plain, Reads}};

// Interpreters and compilers asked for their version only: none of them loads
// the project's code for it (a test runner's --version does, and has no model).
// node -v, python -V and java -version are the short spellings of their
// manuals ("node --help", "python3 --help", "java -help" on this machine).
constexpr OptionRow kVersionOnly[] = {{"--version", None, Plain, Reads}};
constexpr OptionRow kNodeVersion[] = {{"-v --version", None, Plain, Reads}};
constexpr OptionRow kPythonVersion[] = {{"-V --version", None, Plain, Reads}};
constexpr OptionRow kJavaVersion[] = {{"-version --version", None, Plain, Reads}};

// pkg-config (pkgconf 1.8, "pkg-config --help" on this machine): queries of the
// installed .pc files; --define-variable only changes what is printed;
// --log-file, --with-path and --personality are no row.
constexpr OptionRow kPkgConfig[] = {
    {"--modversion --cflags --cflags-only-I --cflags-only-other --libs --libs-only-l --libs-only-L"
     " --libs-only-other --static --exists --print-errors --short-errors --silence-errors --list-all"
     " --list-package-names --print-variables --print-requires --print-requires-private --print-provides"
     " --keep-system-cflags --keep-system-libs --validate --shared --pure --path --digraph --about", None, Plain,
     Reads},
    {"--variable --define-variable --atleast-version --exact-version --max-version --atleast-pkgconfig-version",
     Required, Plain, Reads},
    {"--help --version", None, Plain, Reads},
};

constexpr ToolModel kModels[] = {
    {"rustc ruby perl gcc g++ cc clang make cmake ctest deno bun tsc uv poetry",
     Style::NoAbbrev, kVersionOnly, O::None, {}, Special::None, false, false, "--version"},
    {"node", Style::NoAbbrev, kNodeVersion, O::None, {}, Special::None, false, false, "-v --version"},
    {"python python3", Style::NoAbbrev, kPythonVersion, O::None, {}, Special::None, false, false, "-V --version"},
    {"java javac", Style::SingleDash, kJavaVersion, O::None, {}, Special::None, false, false, "-version --version"},
    {"pkg-config", Style::NoAbbrev, kPkgConfig, O::Plain, {}, Special::None, false, false},
    {"npm", Style::Gnu, kNpm, O::None, kNpmSubcommands, Special::HostOperands, false, false},
    {"pnpm", Style::NoAbbrev, kPnpm, O::None, kPnpmSubcommands, Special::HostOperands, false, false},
    {"yarn", Style::NoAbbrev, kYarn, O::None, kYarnSubcommands, Special::HostOperands, false, false},
    {"pip pip3", Style::Gnu, kPip, O::None, kPipSubcommands, Special::None, false, false},
    {"cargo", Style::NoAbbrev, kCargo, O::None, kCargoSubcommands, Special::None, false, false},
    {"go", Style::SingleDash, kGo, O::None, kGoSubcommands, Special::GoPackages, false, true},
};

}  // namespace

std::span<const ToolModel> toolchain_models() noexcept { return kModels; }

}  // namespace quorvane::decision
