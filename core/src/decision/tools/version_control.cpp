// Version control: git's global options and its read subcommands. From
// "git help git" and each subcommand's -h of git 2.39 on this Debian machine:
// the options in daily use; git's option parser takes unique long prefixes.
#include "decision/tool_model.hpp"

namespace quorvane::decision {
namespace {

using namespace table_words;


// Before the subcommand. -c, --config-env, --exec-path and -p run programs;
// -C, --git-dir and --work-tree choose the repository (outside the project it
// is not this one).
constexpr OptionRow kGitGlobal[] = {
    {"-C --git-dir --work-tree", Required, Directory, Reads},
    {"-c --config-env", Required, Program, Loads},
    {"--exec-path", Optional, Program, Runs},
    {"-p --paginate", None, Plain, Runs},
    {"-P --no-pager --no-optional-locks --no-replace-objects --literal-pathspecs --glob-pathspecs --noglob-pathspecs"
     " --icase-pathspecs --no-advice --bare --html-path --man-path --info-path", None, Plain, Reads},
    {"--namespace", Required, Plain, Reads},
    {"-v --version -h --help", None, Plain, Reads},
};

// Shared by diff, log, show and blame: output, selection and diff options.
constexpr OptionRow kGitLogDiff[] = {
    {"--oneline --stat --shortstat --numstat --name-only --name-status --summary --patch -p -u --no-patch -s --raw"
     " --graph --decorate --no-decorate --all --branches --tags --remotes --reverse --merges --no-merges --first-parent"
     " --cached --staged --no-color --color-words --word-diff --ignore-all-space -w --ignore-space-change -b"
     " --ignore-blank-lines --minimal --patience --histogram --full-index --binary --abbrev-commit --no-abbrev-commit"
     " --relative-date --follow --left-right --cherry-pick --cherry-mark --boundary --date-order --topo-order"
     " --no-renames --find-renames -M -C --check --exit-code --quiet -q --no-index --full-diff --show-signature"
     " --source --use-mailmap --no-walk --no-ext-diff --no-textconv --children --parents --mailmap -t -l -e"
     " --dirstat --compact-summary --ita-invisible-in-index -R --text -a -z --no-prefix --porcelain --incremental"
     " --root --show-email --line-porcelain --show-stats --expand-tabs -h --help", None, Plain, Reads},
    {"--pretty --format --date --since --after --until --before --author --committer --grep --decorate-refs"
     " -n --max-count --skip --diff-filter -S -G --abbrev --color --unified -U --relative --stat-width --word-diff-regex"
     " --inter-hunk-context --src-prefix --dst-prefix --diff-algorithm --ignore-submodules --submodule -L"
     " --encoding --notes --dirstat-by-file --find-copies --break-rewrites -B --contents --ignore-rev --min-count"
     " --max-parents --min-parents --exclude", Required, Plain, Reads},
    {"-#", None, Plain, Reads},
    {"-O", Required, PathRead, Reads},
    {"--ignore-revs-file", Required, PathRead, Reads},
    {"--output", Required, PathWritten, Writes},
    {"--ext-diff --textconv", None, Plain, Runs},
};
// The Optional row holds options that may stand bare. Git reads such a value only when it is
// attached, as in -uno or --porcelain=v2, so in "git status -u src" the word src is still a path
// operand and not the value of -u.
constexpr OptionRow kGitStatus[] = {
    {"-s --short -b --branch --long -v --verbose --show-stash --ahead-behind --no-ahead-behind"
     " --renames --no-renames -z --column --no-column --ignored --null", None, Plain, Reads},
    {"-u --untracked-files --ignore-submodules --find-renames --porcelain", Optional, Plain, Reads},
    {"-h --help", None, Plain, Reads},
};
// What rev-parse prints are facts about the repository, and its operands are revision names, which
// is why kGitSubcommands gives it Plain operands rather than paths. --path-format is the one
// option here that takes a value.
constexpr OptionRow kGitRevParse[] = {
    {"--show-toplevel --show-prefix --show-cdup --git-dir --git-common-dir --absolute-git-dir --is-inside-work-tree"
     " --is-bare-repository --is-inside-git-dir --short --verify --quiet -q --abbrev-ref --symbolic-full-name --all"
     " --branches --tags --symbolic --show-superproject-working-tree --is-shallow-repository --local-env-vars -h --help",
     None, Plain, Reads},
    {"--path-format", Required, Plain, Reads},
};
// Letters mean something else here than in kGitLogDiff: -s is --stage and -z, -t and -v only shape
// the list. -x takes a pattern and stays Plain, while -X names a file of patterns that git opens,
// so its value is a path that is read.
constexpr OptionRow kGitLsFiles[] = {
    {"-c --cached -d --deleted -m --modified -o --others -i --ignored -s --stage -u --unmerged -k --killed -z -t -v"
     " --directory --no-empty-directory --exclude-standard --full-name --recurse-submodules --error-unmatch --eol"
     " --deduplicate --sparse -h --help", None, Plain, Reads},
    {"-x --exclude --format --abbrev", Required, Plain, Reads},
    {"-X --exclude-from", Required, PathRead, Reads},
};
// The operand of describe is a commit, so its row below uses Plain operands. --match and --exclude
// take tag patterns, not paths.
constexpr OptionRow kGitDescribe[] = {
    {"--tags --all --long --always --contains --first-parent --exact-match --dirty --broken --debug -h --help", None,
     Plain, Reads},
    {"--abbrev --candidates --match --exclude", Required, Plain, Reads},
};
// shortlog needs its own table because -n is a bare switch here, whereas in kGitLogDiff it takes a
// number. Read with that table, "git shortlog -n -s" would lose -s as the value of -n.
constexpr OptionRow kGitShortlog[] = {
    {"-n --numbered -s --summary -e --email -c --committer -h --help --all --no-merges", None, Plain, Reads},
    {"--group --format -w --since --until --author", Required, Plain, Reads},
};
// Holds the listing options alone; those that delete, move or copy a branch (-d, -m, -c) have no
// row, so they are not taken for reads. -l and --list stand in a row of their own and are named
// again in kGitSubcommands as what an operand needs: "git branch -l topic" lists, "git branch
// topic" creates.
constexpr OptionRow kGitBranchList[] = {
    {"-l --list", None, Plain, Reads},
    {"-a --all -r --remotes -v -vv --verbose --show-current --no-color -i --ignore-case --omit-empty"
     " --no-column -h --help", None, Plain, Reads},
    {"--contains --no-contains --merged --no-merged --points-at --sort --format", Required, Plain, Reads},
    {"--color --column", Optional, Plain, Reads},
};
// As for branches, options that create, sign or delete a tag are left out. The count of -n is
// optional and must be attached: "git tag -n5" shows five lines, while in "git tag -n 5" the 5 is
// a separate word.
constexpr OptionRow kGitTagList[] = {
    {"-l --list", None, Plain, Reads},
    {"--no-column -i --ignore-case --omit-empty -h --help", None, Plain, Reads},
    {"--contains --no-contains --merged --no-merged --points-at --sort --format", Required, Plain, Reads},
    {"-n --column --color", Optional, Plain, Reads},
};
// With O::None in the subcommand table, a further word such as add or remove does not fit this
// row, so it covers the plain listing of remotes.
constexpr OptionRow kGitRemoteList[] = {{"-v --verbose -h --help", None, Plain, Reads}};
constexpr OptionRow kGitNone[] = {{"-h --help", None, Plain, Reads}};

// Each row gives a name, its options and the kind of its operands. Five subcommands share
// kGitLogDiff, and "stash list" does too because it accepts the options of log. Two-word names
// keep a reading form apart from its siblings: "stash list" has a row, but plain "stash", which
// changes the working tree, has none.
constexpr SubcommandModel kGitSubcommands[] = {
    {"status", kGitStatus, O::PathRead},
    {"diff", kGitLogDiff, O::PathRead},
    {"log", kGitLogDiff, O::PathRead},
    {"show", kGitLogDiff, O::PathRead},
    {"blame", kGitLogDiff, O::PathRead},
    {"rev-parse", kGitRevParse, O::Plain},
    {"ls-files", kGitLsFiles, O::PathRead},
    {"describe", kGitDescribe, O::Plain},
    {"shortlog", kGitShortlog, O::Plain},
    {"branch", kGitBranchList, O::Plain, "-l --list"},  // a name without --list creates a branch
    {"tag", kGitTagList, O::Plain, "-l --list"},        // a name without --list creates a tag
    {"remote get-url", kGitNone, O::Plain},
    {"remote", kGitRemoteList, O::None},
    {"stash list", kGitLogDiff, O::None},
};

// kGitGlobal covers the words before the subcommand and the nested table those after it, so -C is
// a directory in the first and a diff switch in kGitLogDiff. Style::Gnu goes with the unique long
// prefixes that git's parser accepts.
constexpr ToolModel kModels[] = {
    {"git", Style::Gnu, kGitGlobal, O::None, kGitSubcommands, Special::GitRepository, false, true},
};

}  // namespace

// The span points at a constant table with static lifetime, so callers may keep it and own
// nothing.
std::span<const ToolModel> version_control_models() noexcept { return kModels; }

}  // namespace quorvane::decision
