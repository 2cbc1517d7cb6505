// Linters and formatters that load no project code: gofmt, clang-format,
// rustfmt and shellcheck, checking or printing. From their --help on this
// Debian machine (clang-format 14, rustfmt 1.8, shellcheck 0.9); gofmt is not
// installed here: its list is from "go doc cmd/gofmt". Their configuration
// files (.clang-format, rustfmt.toml, .shellcheckrc) hold settings only.
#include "decision/tool_model.hpp"

namespace quorvane::decision {
namespace {

using namespace table_words;

// gofmt prints; -w rewrites files and -cpuprofile writes one.
constexpr OptionRow kGofmt[] = {
    {"-l -d -e -s", None, Plain, Reads},
    {"-r", Required, Plain, Reads},
    {"-w", None, Plain, Writes},
    {"-cpuprofile", Required, PathWritten, Writes},
    {"-h -help", None, Plain, Reads},
};
// clang-format prints the formatted text; -i rewrites the files.
constexpr OptionRow kClangFormat[] = {
    {"-dry-run -n -Werror -dump-config -output-replacements-xml -sort-includes -verbose", None, Plain, Reads},
    {"-Wno-error -assume-filename -cursor -fallback-style -ferror-limit -length -lines -offset"
     " -qualifier-alignment -style", Required, Plain, Reads},
    {"-files", Required, PathRead, Reads},
    {"-i", None, Plain, Writes},
    {"-help -help-list -version", None, Plain, Reads},
};
// rustfmt rewrites files unless --check; --emit files and --print-config
// PATH write and are no row.
constexpr OptionRow kRustfmt[] = {
    {"--check", None, Plain, Reads},
    {"-l --files-with-diff -v --verbose -q --quiet", None, Plain, Reads},
    {"--edition --style-edition --color --config", Required, Plain, Reads},
    {"--config-path", Required, PathRead, Reads},
    {"-V --version -h --help", None, Plain, Reads},
};
// shellcheck reads the scripts, and with -x the files they source.
constexpr OptionRow kShellcheck[] = {
    {"-a --check-sourced --list-optional --norc -x --external-sources", None, Plain, Reads},
    {"-i --include -e --exclude -f --format -o --enable -s --shell -S --severity -W --wiki-link-count", Required,
     Plain, Reads},
    {"-P --source-path --rcfile", Required, PathRead, Reads},
    {"-C --color", Optional, Plain, Reads},
    {"-V --version --help", None, Plain, Reads},
};

constexpr ToolModel kModels[] = {
    {"gofmt", Style::SingleDash, kGofmt, O::PathRead, {}, Special::None, false, false},
    {"clang-format", Style::SingleDash, kClangFormat, O::PathRead, {}, Special::None, false, false},
    {"rustfmt", Style::NoAbbrev, kRustfmt, O::PathRead, {}, Special::None, false, false, "--check"},
    {"shellcheck", Style::NoAbbrev, kShellcheck, O::PathRead, {}, Special::None, false, false},
};

}  // namespace

std::span<const ToolModel> linter_and_formatter_models() noexcept { return kModels; }

}  // namespace quorvane::decision
