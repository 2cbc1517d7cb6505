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
constexpr OptionRow kGitStatus[] = {
    {"-s --short -b --branch --long -v --verbose --show-stash --ahead-behind --no-ahead-behind"
     " --renames --no-renames -z --column --no-column --ignored --null", None, Plain, Reads},
    {"-u --untracked-files --ignore-submodules --find-renames --porcelain", Optional, Plain, Reads},
    {"-h --help", None, Plain, Reads},
};
constexpr OptionRow kGitRevParse[] = {
    {"--show-toplevel --show-prefix --show-cdup --git-dir --git-common-dir --absolute-git-dir --is-inside-work-tree"
     " --is-bare-repository --is-inside-git-dir --short --verify --quiet -q --abbrev-ref --symbolic-full-name --all"
     " --branches --tags --symbolic --show-superproject-working-tree --is-shallow-repository --local-env-vars -h --help",
     None, Plain, Reads},
    {"--path-format", Required, Plain, Reads},
};
constexpr OptionRow kGitLsFiles[] = {
    {"-c --cached -d --deleted -m --modified -o --others -i --ignored -s --stage -u --unmerged -k --killed -z -t -v"
     " --directory --no-empty-directory --exclude-standard --full-name --recurse-submodules --error-unmatch --eol"
     " --deduplicate --sparse -h --help", None, Plain, Reads},
    {"-x --exclude --format --abbrev", Required, Plain, Reads},
    {"-X --exclude-from", Required, PathRead, Reads},
};
constexpr OptionRow kGitDescribe[] = {
    {"--tags --all --long --always --contains --first-parent --exact-match --dirty --broken --debug -h --help", None,
     Plain, Reads},
    {"--abbrev --candidates --match --exclude", Required, Plain, Reads},
};
constexpr OptionRow kGitShortlog[] = {
    {"-n --numbered -s --summary -e --email -c --committer -h --help --all --no-merges", None, Plain, Reads},
    {"--group --format -w --since --until --author", Required, Plain, Reads},
};
constexpr OptionRow kGitBranchList[] = {
    {"-l --list", None, Plain, Reads},
    {"-a --all -r --remotes -v -vv --verbose --show-current --no-color -i --ignore-case --omit-empty"
     " --no-column -h --help", None, Plain, Reads},
    {"--contains --no-contains --merged --no-merged --points-at --sort --format", Required, Plain, Reads},
    {"--color --column", Optional, Plain, Reads},
};
constexpr OptionRow kGitTagList[] = {
    {"-l --list", None, Plain, Reads},
    {"--no-column -i --ignore-case --omit-empty -h --help", None, Plain, Reads},
    {"--contains --no-contains --merged --no-merged --points-at --sort --format", Required, Plain, Reads},
    {"-n --column --color", Optional, Plain, Reads},
};
constexpr OptionRow kGitRemoteList[] = {{"-v --verbose -h --help", None, Plain, Reads}};
// grep: -O (--open-files-in-pager) and --textconv run programs and are no row.
constexpr OptionRow kGitGrep[] = {
    {"--cached --no-index --untracked --exclude-standard --no-exclude-standard --recurse-submodules -v"
     " --invert-match -i --ignore-case -w --word-regexp -a --text -I -r --recursive --no-recursive -E"
     " --extended-regexp -G --basic-regexp -F --fixed-strings -P --perl-regexp -n --line-number --column -h -H"
     " --full-name -l --files-with-matches --name-only -L --files-without-match -z --null -o --only-matching -c"
     " --count --break --heading -p --show-function -W --function-context --and --or --not -q --quiet --all-match"
     " --help", None, Plain, Reads},
    {"--max-depth -C --context -B --before-context -A --after-context --threads -e -m --max-count", Required, Plain,
     Reads},
    {"--color", Optional, Plain, Reads},
    {"-#", None, Plain, Reads},
    {"-f", Required, PathRead, Reads},
};
// cat-file: --textconv and --filters run the repository's filters.
constexpr OptionRow kGitCatFile[] = {
    {"-e -p -t -s --allow-unknown-type --use-mailmap --mailmap -z --buffer --follow-symlinks --unordered"
     " --batch-all-objects -h", None, Plain, Reads},
    {"--batch --batch-check --batch-command", Optional, Plain, Reads},
};
constexpr OptionRow kGitMergeBase[] = {
    {"-a --all --octopus --independent --is-ancestor --fork-point -h", None, Plain, Reads},
};
constexpr OptionRow kGitRevList[] = {
    {"--sparse --no-merges --merges --no-min-parents --no-max-parents --remove-empty --all --branches --tags"
     " --remotes --quiet --topo-order --date-order --reverse --parents --children --objects --objects-edge"
     " --unpacked --header --object-names --no-object-names --no-abbrev --abbrev-commit --left-right --count"
     " --first-parent --ancestry-path --cherry-pick --cherry-mark --boundary --oneline --timestamp -h", None, Plain,
     Reads},
    {"-n --max-count --max-age --min-age --min-parents --max-parents --since --after --until --before --author"
     " --committer --grep --skip --pretty --format --abbrev --exclude", Required, Plain, Reads},
    {"--disk-usage", Optional, Plain, Reads},
    {"-#", None, Plain, Reads},
};
constexpr OptionRow kGitLsTree[] = {
    {"-d -r -t -z -l --long --name-only --name-status --object-only --full-name --full-tree -h", None, Plain, Reads},
    {"--format", Required, Plain, Reads},
    {"--abbrev", Optional, Plain, Reads},
};
// for-each-ref: --shell, --perl, --python and --tcl only quote the output.
constexpr OptionRow kGitForEachRef[] = {
    {"-s --shell -p --perl --python --tcl --ignore-case -h", None, Plain, Reads},
    {"--count --format --sort --points-at --merged --no-merged --contains --no-contains", Required, Plain, Reads},
    {"--color", Optional, Plain, Reads},
};
constexpr OptionRow kGitShowRef[] = {
    {"-q --quiet --verify --head -d --dereference --tags --heads -h", None, Plain, Reads},
    {"-s --hash --abbrev", Optional, Plain, Reads},
};
constexpr OptionRow kGitWorktreeList[] = {{"--porcelain -v --verbose -z -h", None, Plain, Reads},
                                          {"--expire", Required, Plain, Reads}};
constexpr OptionRow kGitSubmoduleStatus[] = {{"--cached --recursive -q --quiet", None, Plain, Reads}};
// config: a lookup only; a NAME VALUE pair, --add, --unset, --edit and the
// section edits are no row (they write the configuration).
constexpr OptionRow kGitConfigGet[] = {
    {"--global --system --local --worktree --get --get-all --get-regexp --get-urlmatch -l --list --fixed-value"
     " --bool --int --bool-or-int --bool-or-str --path --expiry-date -z --null --name-only --includes --no-includes"
     " --show-origin --show-scope -h", None, Plain, Reads},
    {"-t --type --default --blob", Required, Plain, Reads},
    {"-f --file", Required, PathRead, Reads},
};
constexpr OptionRow kGitNone[] = {{"-h --help", None, Plain, Reads}};

// Changes to the index, the stash and names that lose nothing: git add, mv
// without -f, restore --staged without --worktree, stash push (the changes
// are kept in the stash). None runs a hook; -e/--edit and -f are no row.
// The paths they name are judged as written (staging a rules file or a
// secret is a step to committing it).
constexpr OptionRow kGitAdd[] = {
    {"-n --dry-run -v --verbose -u --update -A --all --no-all -N --intent-to-add --refresh --ignore-errors"
     " --ignore-missing --renormalize --sparse --pathspec-file-nul", None, Plain, Reads},
    {"--chmod", Required, Plain, Reads},
    {"--pathspec-from-file", Required, PathRead, Reads},
};
constexpr OptionRow kGitMv[] = {{"-v --verbose -n --dry-run -k", None, Plain, Reads}};
constexpr OptionRow kGitRestoreStaged[] = {
    {"-S --staged", None, Plain, Reads},
    {"-q --quiet --ignore-unmerged", None, Plain, Reads},
    {"-s --source", Required, Plain, Reads},
};
constexpr OptionRow kGitStashPush[] = {
    {"-u --include-untracked -k --keep-index --no-keep-index -q --quiet -S --staged --pathspec-file-nul", None,
     Plain, Reads},
    {"-m --message", Required, Plain, Reads},
};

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
    {"stash show", kGitLogDiff, O::Plain},
    {"stash push", kGitStashPush, O::Created, {}, {}, true},
    {"stash", kGitStashPush, O::None, {}, {}, true},  // "stash pop", "stash drop": an operand
    {"add", kGitAdd, O::Created, {}, {}, true},
    {"mv", kGitMv, O::Created, {}, {}, true},
    {"restore", kGitRestoreStaged, O::Created, {}, "-S --staged", true},
    {"grep", kGitGrep, O::PatternThenPaths},
    {"cat-file", kGitCatFile, O::PathRead},
    {"merge-base", kGitMergeBase, O::Plain},
    {"rev-list", kGitRevList, O::PathRead},
    {"ls-tree", kGitLsTree, O::PathRead},
    {"for-each-ref", kGitForEachRef, O::Plain},
    {"show-ref", kGitShowRef, O::Plain},
    {"worktree list", kGitWorktreeList, O::None},
    {"submodule status", kGitSubmoduleStatus, O::PathRead},
    // reflog alone shows HEAD's; "reflog NAME" would take expire or delete.
    {"reflog show", kGitLogDiff, O::Plain},
    {"reflog", kGitLogDiff, O::None},
    // config NAME VALUE sets the name: operands only with a lookup option.
    {"config", kGitConfigGet, O::Plain, "--get --get-all --get-regexp --get-urlmatch -l --list"},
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
