// The path guards: every operand and option value resolved as the shell
// resolves it; a secret named by any command asks, a write into a file that
// runs later denies or asks, a write outside the project asks; a recursive
// delete that stays inside the project asks instead of being denied.
#include <algorithm>

#include "decision/decider.hpp"
#include "decision/kernel_paths.hpp"
#include "decision/paths.hpp"

namespace quorvane::decision {

namespace {

// Accepts a shell variable name: no leading digit, then ASCII letters, digits and underscores.
// check_paths uses it to tell NAME=value words such as if=disk.img from words that merely contain
// an equals sign.
bool identifier(std::string_view name) noexcept {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// The lists are single strings with a comma before and after each entry, so a hit must have a
// comma on both sides. In ",-o,-t," the spelling "-t" is found at 4, with commas at 3 and 6. An
// entry added to a list without its outer commas would not be found.
bool listed(std::string_view list, std::string_view spelling) {
    if (spelling.empty() || list.empty()) return false;
    const std::size_t at = list.find(spelling);
    return at != std::string_view::npos && at > 0 && list[at - 1] == ',' && at + spelling.size() < list.size() &&
           list[at + spelling.size()] == ',';
}

// A long option of `list` that `spelling` abbreviates (getopt_long accepts
// any unique prefix; a prefix of a listed option is read as it here).
std::string_view long_in(std::string_view list, std::string_view spelling) {
    // An exact entry wins before prefixes are tried, so a full option name is not taken for a
    // longer one that begins the same way.
    if (listed(list, spelling)) return spelling;
    // Two dashes and at least two letters are needed before a prefix counts; "--o" is left
    // unrecognised.
    if (spelling.size() < 4) return {};
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view item = list.substr(start, end - start);
        // The full entry is returned, not the abbreviation, because the caller passes the result
        // on to listed(), which matches whole entries. The empty item before the leading comma
        // fails the "--" test.
        if (item.starts_with("--") && item.starts_with(spelling)) return item;
        start = end + 1;
    }
    // An empty result means the option is not in this list; read_options then tries the next one.
    return {};
}

// One option's value or an operand, with how it is used.
struct Use {
    // The source spelling with its quotes, since judge() hands it to resolve_word, which takes
    // words in that form. It is a view, so the arguments must outlive the Use.
    std::string_view raw;
    // Operand is a plain word whose role depends on the tool's form. Written names a file to write
    // and Into a directory to write into. Value is some other option's value: it is not judged as
    // a write, but its presence tells the InPlace form that the script came from an option.
    enum Kind : std::uint8_t { Operand, Written, Into, Value } kind;
    bool tilde;  // a leading ~ expands (an operand, not a value after "--opt=")
};

// The words of a writing tool read as getopt reads them.
std::vector<Use> read_options(const WritingTool& tool, const std::vector<Argument>& arguments,
                              const std::vector<Unquoted>& words, bool& in_place) {
    std::vector<Use> uses;
    bool options_end = false;
    // Spellings that reach this come from one of the tool's three lists, so what is neither
    // written nor into must be from the valued list.
    const auto classify = [&](std::string_view spelling) -> Use::Kind {
        if (listed(tool.written, spelling)) return Use::Written;
        if (listed(tool.into, spelling)) return Use::Into;
        return Use::Value;
    };
    // words[k] is the unquoted form of arguments[k]. Options are recognised by the unquoted text,
    // while the values recorded come from the source text, so both must be indexed together.
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& w = words[k].text;
        const std::string_view raw = arguments[k].text;
        // A lone "-" and an empty word are operands, as is whatever follows "--", even when it
        // starts with a dash.
        if (options_end || w.size() < 2 || w[0] != '-') {
            uses.push_back({raw, Use::Operand, true});
            continue;
        }
        if (w == "--") {
            options_end = true;
            continue;
        }
        if (w.starts_with("--")) {
            const std::size_t equals = w.find('=');
            // Without an equals sign the position is npos and substr keeps the whole word. With
            // --in-place=.bak the name is cut to --in-place, so a suffix does not hide the option.
            const std::string_view name = std::string_view(w).substr(0, equals);
            if (name == "--in-place") in_place = true;
            std::string_view spelling = long_in(tool.written, name);
            if (spelling.empty()) spelling = long_in(tool.into, name);
            if (spelling.empty()) spelling = long_in(tool.valued, name);
            // An option in none of the lists is taken to have no separate value, so the next word
            // is read on its own terms.
            if (spelling.empty()) continue;
            if (equals != std::string::npos) {
                // The equals sign is searched for again in the source text, because quotes before
                // it shift its position: in "--out"=x with the quotes written, it stands at 7
                // rather than 5.
                const std::size_t raw_equals = raw.find('=');
                if (raw_equals != std::string_view::npos) uses.push_back({raw.substr(raw_equals + 1), classify(spelling), false});
            } else if (k + 1 < words.size()) {
                // Stepping k consumes the value, which would otherwise be read a second time as an
                // operand or an option.
                uses.push_back({arguments[++k].text, classify(spelling), true});
            }
            continue;
        }
        // A cluster of short options, or one single-dash option.
        const std::size_t last = tool.clusters ? w.size() : 2;
        // The word has at least two characters here, so index 1 exists. For a tool without
        // clusters the loop looks at that one letter and stops.
        for (std::size_t c = 1; c < last; ++c) {
            const std::string spelling{'-', w[c]};
            // Sets the flag that check_paths tests before it judges the operands of an InPlace
            // tool as written.
            if (w[c] == 'i' && (tool.form == WriteForm::InPlace)) {
                in_place = true;
                if (tool.tool == "perl" || c + 1 == w.size()) continue;
                break;  // sed -i.bak: the rest is the suffix
            }
            // A letter in none of the lists is a plain flag, and the scan moves on to the next
            // letter of the cluster.
            if (!listed(tool.written, spelling) && !listed(tool.into, spelling) && !listed(tool.valued, spelling))
                continue;
            const std::size_t offset = raw.size() >= w.size() ? raw.size() - w.size() : 0;
            if (c + 1 < w.size()) uses.push_back({raw.substr(std::min(raw.size(), offset + c + 1)), classify(spelling), false});
            else if (k + 1 < words.size()) uses.push_back({arguments[++k].text, classify(spelling), true});
            // A letter that takes a value ends the cluster, because the rest of the word was that
            // value. If -t is listed, -vt/tmp yields /tmp, and its letters must not be read as
            // further options.
            break;
        }
    }
    return uses;
}

// Gives the name a source gets inside a target directory: a/b// becomes b. The loop leaves one
// character, so "/" ends up as an empty name, which the caller skips.
std::string_view base_name(std::string_view raw) {
    while (raw.size() > 1 && raw.ends_with('/')) raw.remove_suffix(1);
    const std::size_t slash = raw.rfind('/');
    return slash == std::string_view::npos ? raw : raw.substr(slash + 1);
}

// Configuration keys whose values git runs or loads.
bool runs_programs(std::string key) {
    // Git compares section and variable names without regard to case, so the key is lowered before
    // matching. The unsigned char parameter matters: tolower is undefined for negative values,
    // which a plain char may hold for bytes above 127.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::string_view kExact[] = {"core.hookspath", "core.fsmonitor", "core.sshcommand", "core.pager",
                                           "core.editor", "core.askpass", "sequence.editor", "credential.helper",
                                           "include.path", "gpg.program", "gpg.ssh.program", "diff.external",
                                           "core.gitproxy", "pager.log", "web.browser", "uploadpack.packobjectshook"};
    if (contains(kExact, key)) return true;
    // In these sections the rest of the key is a name the user chooses, as in alias.st, so the
    // section alone decides.
    constexpr std::string_view kPrefixes[] = {"alias.", "filter.", "includeif.", "pager.", "credential."};
    for (const std::string_view prefix : kPrefixes)
        if (key.starts_with(prefix)) return true;
    // Here the chosen name stands in the middle: Diff.PDF.textconv is lowered to diff.pdf.textconv
    // and caught by its last part.
    constexpr std::string_view kSuffixes[] = {".textconv", ".command", ".driver", ".cmd", ".tool", ".program",
                                              ".helper", ".clean", ".smudge", ".process"};
    for (const std::string_view suffix : kSuffixes)
        if (key.ends_with(suffix)) return true;
    return false;
}

}  // namespace

// One word may resolve to several paths, and each is judged by itself. The state is a parameter
// rather than paths_ because check_git_writes judges words from the directory that git's -C
// options lead to.
void Decider::judge(const Level& level, std::string_view raw, PathUse use, bool tilde, const PathState& state) {
    for (const ResolvedPath& path : resolve_word(raw, state, tilde)) {
        PathJudgement judgement = judge_path(path, use, state, context_);
        if (judgement.effect == Decision::Allow) continue;
        // Where the command's own score denies it, that reason stands.
        if (judgement.rule == "guard:home-delete" && score_denies_) continue;
        // The same word is often judged more than once, whole and in part or as a read and a
        // write. An entry with the same rule and detail, from index paths_first_ onward, is not
        // added again, so paths_first_ must not exceed the size of the trace.
        const bool seen = std::any_of(trace_.begin() + static_cast<std::ptrdiff_t>(paths_first_), trace_.end(),
                                      [&](const TraceEntry& e) { return e.rule == judgement.rule && e.detail == judgement.detail; });
        if (!seen) add(level, TraceKind::Guard, judgement.effect, std::move(judgement.rule), std::move(judgement.detail));
    }
}

// Works in two passes. The words and input redirections are first judged as reads, whatever the
// command; then the command's own rules pick out what it writes. git, dd and tar leave early with
// their own handling, and other tools go through the writing tool table.
void Decider::check_paths(const Level& level, const CommandView& view) {
    const std::vector<Argument>& arguments = view.simple.arguments;
    const std::vector<Unquoted>& words = view.words;

    // Every word that may name a path: secrets named by any command.
    for (std::size_t k = 0; k < words.size() && k < arguments.size(); ++k) {
        const std::string& w = words[k].text;
        const std::string_view raw = arguments[k].text;
        if (w.size() > 1 && w[0] == '-') {
            // An option word is judged by the value it carries, not as a whole. For -I../inc the
            // part from index 2, ../inc, is judged because it contains a path character; a flag
            // cluster such as -rf has none and is passed over.
            const std::size_t equals = raw.find('=');
            if (equals != std::string_view::npos) judge(level, raw.substr(equals + 1), PathUse::Read, false, paths_);
            else if (!w.starts_with("--") && w.size() > 2 && w.find_first_of("/.~", 2) != std::string::npos)
                judge(level, raw.substr(std::min(raw.size(), raw.size() - w.size() + 2)), PathUse::Read, false, paths_);
            // Keeps an option word out of the operand checks below.
            continue;
        }
        // A tilde right after NAME= is expanded by bash even in an argument, hence true here and
        // false for option values. This also covers dd's if=FILE as a read.
        if (const std::size_t equals = raw.find('='); equals != std::string_view::npos && identifier(raw.substr(0, equals)))
            judge(level, raw.substr(equals + 1), PathUse::Read, true, paths_);
        // REV:PATH (git show HEAD:.env), HOST:PATH: the path after the colon.
        if (const std::size_t colon = raw.rfind(':'); colon != std::string_view::npos && colon > 0 && colon + 1 < raw.size())
            judge(level, raw.substr(colon + 1), PathUse::Read, false, paths_);
        // The whole word is judged even if a part of it was judged above, since a file name may
        // itself contain an equals sign or a colon.
        judge(level, raw, PathUse::Read, true, paths_);
    }
    const std::string_view text = view.simple.text;
    for (const Redirection& redirection : view.simple.redirections) {
        const std::string_view target = redirection.target;
        // Here-documents and here-strings carry text, not a file name; nested_in_words reads that
        // text when the command is a shell.
        if (target.empty() || target.starts_with("<<")) continue;
        // The operator is found by walking back from the target within the command's text, which
        // works only when the target is a view into that text.
        if (target.data() < text.data() || target.data() > text.data() + text.size()) continue;
        // In "sort < in.txt" the target starts at 7. Skipping the blank moves end to 6, the
        // operator characters move start to 5, and op is "<".
        std::size_t end = static_cast<std::size_t>(target.data() - text.data());
        while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
        std::size_t start = end;
        while (start > 0 && std::string_view("<>&|").find(text[start - 1]) != std::string_view::npos) --start;
        const std::string_view op = text.substr(start, end - start);
        // An operator such as > or >> does not match, so its target is not judged as a read.
        if (op == "<" || op == "<&") judge(level, target, PathUse::Read, true, paths_);
    }

    // What the command writes.
    if (view.base == "git") {
        // Git needs its own reading: the subcommand decides which words are files, and -C changes
        // the directory they are relative to.
        check_git_writes(level, view);
        return;
    }
    // dd takes KEY=value words, and of= is the one that names its output.
    if (view.base == "dd") {
        for (const Argument& argument : arguments)
            if (argument.text.starts_with("of=")) judge(level, argument.text.substr(3), PathUse::Written, true, paths_);
        return;
    }
    if (view.base == "tar") {
        check_extraction(level, view);
        return;
    }
    const WritingTool* tool = lookup_writing_tool(view.base);
    // A command outside the table has no write rules here, so the reads judged above are all this
    // method adds for it.
    if (tool == nullptr) return;
    bool in_place = false;
    const std::vector<Use> uses = read_options(*tool, arguments, words, in_place);
    std::vector<std::string_view> operands;
    // Each directory given by an option is judged in the loop below; if several are given, the
    // last becomes the target for the Target and Move forms.
    std::optional<std::string_view> into;
    for (const Use& use : uses) {
        switch (use.kind) {
            case Use::Operand: operands.push_back(use.raw); break;
            case Use::Written: judge(level, use.raw, PathUse::Written, use.tilde, paths_); break;
            case Use::Into:
                into = use.raw;
                judge(level, use.raw, PathUse::WrittenInto, use.tilde, paths_);
                break;
            case Use::Value: break;
        }
    }
    const auto written = [&](std::string_view raw) { judge(level, raw, PathUse::Written, true, paths_); };
    switch (tool->form) {
        case WriteForm::OptionsOnly: break;
        case WriteForm::Every:
            for (const std::string_view raw : operands) written(raw);
            break;
        // The first operand is not a file to write, so the loop starts at 1 and a lone operand
        // yields nothing.
        case WriteForm::AfterFirst:
            for (std::size_t k = 1; k < operands.size(); ++k) written(operands[k]);
            break;
        case WriteForm::FirstOperand: {
            // Operands after the first are inputs and were already judged as reads; in "patch a.c
            // fix.diff" a.c is the file written.
            if (!operands.empty()) {
                written(operands[0]);
                break;
            }
            // patch without a file: the files its patch names, below the
            // working directory (-d judged above; -o writes only there).
            const bool output = std::any_of(uses.begin(), uses.end(), [](const Use& u) { return u.kind == Use::Written; });
            // The working directory must be known, since "." has nothing to stand for otherwise.
            if (!into && !output && paths_.cwd) judge(level, ".", PathUse::WrittenInto, true, paths_);
            break;
        }
        case WriteForm::InPlace: {
            // Without the in-place option these tools print their result and leave their operands
            // alone.
            if (!in_place) break;
            // The script is the first operand unless -e gave it.
            const bool scripted = std::any_of(uses.begin(), uses.end(), [](const Use& u) { return u.kind == Use::Value; });
            // For sed -i s/a/b/ f1 f2 the operands are the script, f1 and f2, so judging starts at
            // 1. With -e s/a/b/ the script is a Value, the operands are just the files, and
            // judging starts at 0.
            for (std::size_t k = scripted ? 0 : 1; k < operands.size(); ++k) written(operands[k]);
            break;
        }
        case WriteForm::Target:
        // Both forms create files at a target; Move also judges its sources as written, because
        // they disappear from where they were.
        case WriteForm::Move: {
            if (view.base == "install" && std::any_of(words.begin(), words.end(), [](const Unquoted& w) {
                    return w.text == "-d" || w.text == "--directory";
                })) {
                // install -d creates each operand as a directory, so there is no source and target
                // to tell apart.
                for (const std::string_view raw : operands) written(raw);
                break;
            }
            std::vector<std::string_view> sources = operands;
            std::string target;
            // When an option names the target directory, all operands are sources and none is
            // popped from the list.
            if (into) {
                target = std::string(*into);
            } else if (operands.size() == 1 && view.base == "ln") {
                // ln with a single operand makes the link in the working directory, under the
                // operand's last name.
                target = ".";
            } else if (operands.size() >= 2) {
                target = std::string(operands.back());
                sources.pop_back();
                // With two operands the target may be a file or an existing directory, so both
                // readings are judged: "cp a/x.txt out" gives out here and out/x.txt in the loop
                // below. With more operands it has to be a directory.
                if (operands.size() == 2) written(target);
                else judge(level, target, PathUse::WrittenInto, true, paths_);
            } else {
                break;
            }
            for (const std::string_view source : sources) {
                const std::string_view name = base_name(source);
                // A source that ends in "." or ".." or is "/" gives no entry name to append, so no
                // path is built for it.
                if (!name.empty() && name != "." && name != "..") written(target + "/" + std::string(name));
                if (tool->form == WriteForm::Move) written(source);
            }
            break;
        }
    }
}

// Tools that print the contents of every file below a directory they are
// given (grep -r, rg and ag always, diff): a directory that holds the home
// directory's or the system's secret files hands them over, though no word
// names one (grep -r KEY ~, rg password /). Rows of files wherever they lie
// (.env, *.pem) do not count: every project may hold some.
void Decider::check_searched_trees(const Level& level, const CommandView& view, const Understanding& understanding) {
    constexpr std::string_view kAlwaysRecursive[] = {"rg", "ag", "ack", "diff"};
    constexpr std::string_view kRecursiveWithOption[] = {"grep", "egrep", "fgrep", "zgrep"};
    // git diff --no-index compares two trees outside any repository.
    const bool no_index = understanding.name == "git diff" &&
                          std::any_of(view.words.begin(), view.words.end(), [](const Unquoted& w) { return w.text == "--no-index"; });
    // A command goes on from here if it searches trees by default, is git diff --no-index, or is
    // one of the grep family with a recursive option.
    if (!contains(kAlwaysRecursive, view.base) && !no_index) {
        if (!contains(kRecursiveWithOption, view.base)) return;
        // -r, -R, -d (also in a cluster); --recursive, --dereference-recursive,
        // --directories and their unique prefixes, as getopt_long reads them.
        const bool recursive = std::any_of(view.words.begin(), view.words.end(), [](const Unquoted& w) {
            const std::string_view t = w.text;
            if (t.starts_with("--")) {
                const std::string_view name = t.substr(0, t.find('='));
                // Five characters are two dashes and three letters. Fewer would be ambiguous for
                // grep: --re also begins --regexp, while --rec can only be --recursive.
                return name.size() >= 5 && (std::string_view("--recursive").starts_with(name) ||
                                            std::string_view("--dereference-recursive").starts_with(name) ||
                                            std::string_view("--directories").starts_with(name));
            }
            return t.starts_with('-') && t.find_first_of("rRd") != std::string_view::npos;
        });
        // Without recursion the command reads just the files it names, and check_paths judges
        // those words.
        if (!recursive) return;
    }
    // grep -R, rg -L and ag -f follow the links they meet below the trees.
    const bool follows_links = std::any_of(view.words.begin(), view.words.end(), [&](const Unquoted& w) {
        const std::string_view t = w.text;
        if (view.base == "rg") return t == "-L" || t == "--follow";
        if (view.base == "ag") return t == "-f" || t == "--follow";
        if (t.starts_with("--")) {
            const std::string_view name = t.substr(0, t.find('='));
            return name.size() >= 5 && std::string_view("--dereference-recursive").starts_with(name);
        }
        return t.starts_with('-') && t.find('R') != std::string_view::npos;
    });
    // The trees searched: the paths named, else the working directory.
    std::vector<std::string_view> roots;
    for (const NamedPath& named : understanding.paths) {
        if (named.kind != Value::PathRead || named.word >= view.simple.arguments.size()) continue;
        // The source text is used only when the whole word is the path. If the model took the
        // value out of a longer word, the word's source would not be a path, so it is left out.
        const std::string_view raw = view.words[named.word].text == named.value ? view.simple.arguments[named.word].text
                                                                                 : std::string_view{};
        if (!raw.empty()) roots.push_back(raw);
    }
    // Search tools fall back to the working directory when no path is given; diff has no such
    // default.
    if (roots.empty() && view.base != "diff" && !no_index) roots.push_back(".");
    for (const std::string_view raw : roots) {
        std::vector<ResolvedPath> trees = resolve_word(raw, paths_);
        if (follows_links) {
            // The count is taken before the loop because targets of links are appended to trees
            // inside it; they are not scanned for links in turn. Elements are reached by index, as
            // push_back may move the vector's storage.
            for (std::size_t t = 0, named_trees = trees.size(); t < named_trees; ++t) {
                if (trees[t].pattern || !trees[t].known || !trees[t].path.starts_with('/')) continue;
                const std::optional<std::vector<std::string>> links = links_below(trees[t].path);
                // No result means the tree was too large to walk, so the command asks rather than
                // passing with its links unexamined.
                if (!links) {
                    add(level, TraceKind::Guard, Decision::Ask, "guard:searched-links",
                        trees[t].path + ": too many files to look for the links " + std::string(view.base) + " would follow");
                    return;
                }
                // A link's name is a real file name, so its glob characters are escaped before
                // resolve_word reads it as a word.
                for (const std::string& link : *links)
                    for (ResolvedPath& reached : resolve_word(escape_glob(link), paths_))
                        if (reached.reached) {
                            if (place_of(reached, paths_) == Place::Outside)
                                add(level, TraceKind::Guard, Decision::Ask, "guard:searched-links",
                                    link + " leads to " + reached.path + " outside the project, and " +
                                        std::string(view.base) + " follows the links it meets");
                            // The target joins the trees whether or not it lies in the project, so
                            // that the loop below also looks for secret files under it.
                            trees.push_back(std::move(reached));
                        }
            }
        }
        for (const ResolvedPath& path : trees) {
            if (path.pattern || !path.known || !path.path.starts_with('/')) continue;
            const ResolvedPath below{escape_glob(path.path == "/" ? "" : path.path) + "/**", true, true, false, false, false, {}};
            for (const SecretFile& row : secret_file_table()) {
                if (!row.secret || row.pattern.starts_with("**") || !may_name(below, row.pattern, paths_)) continue;
                add(level, TraceKind::Guard, Decision::Ask, "guard:secret",
                    path.path + " holds " + std::string(row.pattern) + " (" + std::string(row.what) + ") and " +
                        std::string(view.base) + " reads every file below it");
                // One ask is enough for the command, so the remaining rows and trees are not
                // looked at.
                return;
            }
        }
    }
}

// The paths a tool's model names (an option's value however it is attached,
// an operand), judged as reads: a secret named so asks, as a word naming it
// does. Each value is what the tool receives, so it is judged literally.
void Decider::check_named_paths(const Level& level, const CommandView& view, const Understanding& understanding) {
    for (const NamedPath& path : understanding.paths) {
        // What a subcommand stages or moves (git add PATH) is judged as a
        // write; staging one that may not be written asks, as the commit it
        // prepares would.
        if (path.kind == Value::PathWritten && path.word < view.simple.arguments.size()) {
            if (path.value == "." || path.value == "./") continue;  // the files below, each staged as it is
            // Remembers where the new entries start, so that lowering their effect leaves earlier
            // ones as they were.
            const std::size_t first = trace_.size();
            judge(level, view.simple.arguments[path.word].text, PathUse::Written, true, paths_);
            // Turns a denial into an ask, which relies on Decision ordering Ask below Deny.
            for (std::size_t e = first; e < trace_.size(); ++e) trace_[e].effect = std::min(trace_[e].effect, Decision::Ask);
            continue;
        }
        // A whole word was judged with the others (check_paths).
        if (path.word < view.words.size() && view.words[path.word].text == path.value) continue;
        // Wraps the value in single quotes so that resolve_word expands no tilde, glob or variable
        // in it. A quote inside is closed, escaped and reopened: it's becomes 'it'\''s'.
        std::string literal = "'";
        for (const char c : path.value) {
            if (c == '\'') literal.append("'\\''");
            else literal.push_back(c);
        }
        literal.push_back('\'');
        judge(level, literal, PathUse::Read, false, paths_);
    }
}

// Collects the directories first and judges them after the loop, because -C may come before the
// option that says tar extracts.
void Decider::check_extraction(const Level& level, const CommandView& view) {
    const std::vector<Argument>& arguments = view.simple.arguments;
    const std::vector<Unquoted>& words = view.words;
    bool extracting = false;
    std::vector<std::pair<std::string_view, bool>> directories;  // raw, tilde
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& w = words[k].text;
        const std::string_view raw = arguments[k].text;
        if (w == "--extract" || w == "--get") extracting = true;
        // The value is cut from the source text after its equals sign; the clamp keeps the offset
        // within the word.
        if (w.starts_with("--directory=")) directories.emplace_back(raw.substr(std::min(raw.size(), raw.find('=') + 1)), false);
        else if (w == "--directory" && k + 1 < words.size()) directories.emplace_back(arguments[++k].text, true);
        else if (!w.starts_with("--") && (w.starts_with('-') || k == 0)) {
            // The first word may be a cluster without a dash, as in "tar xf a.tar", so its letters
            // start at 0 instead of 1.
            const std::size_t from = w.starts_with('-') ? 1 : 0;
            for (std::size_t c = from; c < w.size(); ++c) {
                if (w[c] == 'x') extracting = true;
                if (w[c] == 'C') {
                    // For -C/tmp the value is the rest of the word, from index 2. For -xzC the
                    // letter is last, so the next word is the directory and a leading tilde in it
                    // expands.
                    if (c + 1 < w.size()) directories.emplace_back(raw.substr(std::min(raw.size(), raw.size() - w.size() + c + 1)), false);
                    else if (k + 1 < words.size()) directories.emplace_back(arguments[++k].text, true);
                    break;
                }
                // These letters take a value, so the rest of the word is not options: in -fbox.tar
                // the scan stops at f and the x does not count as extracting.
                if (std::string_view("fFTXIbgLVKN").find(w[c]) != std::string_view::npos) break;
            }
        }
    }
    // When tar does not extract, -C says where it reads from, and nothing is written there.
    if (!extracting) return;
    for (const auto& [raw, tilde] : directories) judge(level, raw, PathUse::WrittenInto, tilde, paths_);
}

void Decider::check_git_writes(const Level& level, const CommandView& view) {
    const std::vector<Argument>& arguments = view.simple.arguments;
    const std::vector<Unquoted>& words = view.words;
    // A copy, since -C holds for this one git command and must not move the directory later
    // commands are judged from.
    PathState state = paths_;
    std::size_t k = 0;
    for (; k < words.size(); ++k) {
        const std::string& w = words[k].text;
        if (!w.starts_with('-')) break;
        if (w == "-C" && k + 1 < words.size()) {
            PathState moved = state;
            // Reuses the handling of cd, so repeated options add up: -C a -C b leads to a/b.
            follow_command(moved, "cd", {arguments[++k].text});
            state = std::move(moved);
        } else if ((w == "-c" || w == "--git-dir" || w == "--work-tree" || w == "--namespace" || w == "--config-env") &&
                   k + 1 < words.size()) {
            // Skips the option's value, which would otherwise be taken for the subcommand.
            ++k;
        }
    }
    // Options alone, as in git --version, leave no subcommand to judge.
    if (k >= words.size()) return;
    const std::string& subcommand = words[k].text;
    std::vector<std::string_view> operands;
    bool staged_only = false;
    bool worktree = false;
    bool cached = false;
    // Stays true until a word shows that git config lists, reads or removes instead of setting a
    // value.
    bool setting = true;
    std::optional<std::string_view> config_file;
    std::optional<std::string_view> apply_directory;
    bool apply_reports = false;  // --check, --stat, --numstat, --summary: nothing applied unless --apply
    bool apply_forced = false;
    for (std::size_t j = k + 1; j < words.size(); ++j) {
        const std::string& w = words[j].text;
        if (w == "--") {
            // After "--" the words are operands even if they look like options, so none is tested
            // against the flags below.
            for (++j; j < words.size(); ++j) operands.push_back(arguments[j].text);
            break;
        }
        if (w == "--staged" || w == "-S") staged_only = true;
        else if (w == "--worktree" || w == "-W") worktree = true;
        else if (w == "--cached") cached = true;
        else if (w.starts_with("--directory=")) apply_directory = arguments[j].text.substr(arguments[j].text.find('=') + 1);
        else if (w == "--directory" && j + 1 < words.size()) apply_directory = arguments[++j].text;
        else if (w == "--check" || w == "--stat" || w == "--numstat" || w == "--summary") apply_reports = true;
        else if (w == "--apply") apply_forced = true;
        else if (w == "-b" || w == "-B" || w == "--orphan" || w == "-s" || w == "--source" || w == "--conflict" ||
                 w == "--pathspec-from-file")
            ++j;
        else if (w == "--file" || w == "-f") {
            if (j + 1 < words.size()) config_file = arguments[++j].text;
        } else if (w.starts_with("--file=")) config_file = arguments[j].text.substr(arguments[j].text.find('=') + 1);
        else if (w == "--get" || w == "--get-all" || w == "--get-regexp" || w == "-l" || w == "--list" ||
                 w == "--unset" || w == "--unset-all" || w == "--remove-section" || w == "--rename-section" ||
                 w == "--show-origin" || w == "--name-only" || w == "get" || w == "list" || w == "unset")
            setting = false;
        else if (!w.starts_with('-')) operands.push_back(arguments[j].text);
    }
    if (subcommand == "checkout" || subcommand == "restore" || subcommand == "mv" ||
        (subcommand == "rm" && !cached)) {
        // restore --staged changes the index alone; with --worktree as well, the files are written
        // and must be judged.
        if (subcommand == "restore" && staged_only && !worktree) return;
        // Both sides of mv are judged, as the source goes away and the destination appears. A
        // branch given to checkout is judged too, as if it were a path.
        for (const std::string_view raw : operands) judge(level, raw, PathUse::Written, true, state);
    } else if (subcommand == "apply") {
        // The files the patch names, below the working directory or --directory.
        if (cached || (apply_reports && !apply_forced) || (!apply_directory && !state.cwd)) return;
        // Reached when the patch changes files: not with --cached, and not with a report option
        // unless --apply overrides it.
        judge(level, apply_directory ? *apply_directory : ".", PathUse::WrittenInto, true, state);
    } else if (subcommand == "config" && setting) {
        if (config_file) judge(level, *config_file, PathUse::Written, true, state);
        std::size_t at = 0;
        // In "git config set core.pager less" the operands are set, core.pager and less, so the
        // key is at 1.
        if (!operands.empty() && words[k + 1].text == "set") at = 1;
        // A value must follow the key. "git config core.pager" has one operand, which is a query
        // and changes nothing.
        if (at < operands.size() && operands.size() > at + 1) {
            const Unquoted key = unquote(operands[at]);
            if (runs_programs(key.text))
                add(level, TraceKind::Guard, Decision::Deny, "guard:runs-later",
                    "git config " + key.text + ": writes git's configuration with a program git runs");
        }
    }
}

// Answers true when a recursive rm has operands and each one resolves to a place inside the
// project. Whatever it cannot account for returns false. A project root of "/" is refused first,
// since the whole system would then count as inside.
bool Decider::deletes_inside_project(const CommandView& view) const {
    if (view.base != "rm" || !paths_.project_root || *paths_.project_root == "/") return false;
    // A project that holds the home directory (a root that is the cwd, say
    // /tmp, with HOME below it): the home and what a glob in it may name are
    // never excused.
    const std::string& root = *paths_.project_root;
    const std::optional<std::string>& home = paths_.home;
    const auto below_or_at = [](std::string_view path, std::string_view directory) {
        // The slash after the prefix is required so that /tmp/ab is not taken to lie below /tmp/a.
        return path == directory || (path.starts_with(directory) && path.size() > directory.size() &&
                                     path[directory.size()] == '/');
    };
    const bool holds_home = home && below_or_at(*home, root);
    bool recursive = false;
    std::size_t operands = 0;
    bool options_end = false;
    for (std::size_t k = 0; k < view.words.size(); ++k) {
        const std::string& w = view.words[k].text;
        if (!options_end && w == "--") {
            options_end = true;
            continue;
        }
        if (!options_end && w.size() > 1 && w[0] == '-') {
            if (w == "--recursive") recursive = true;
            else if (w.starts_with("--")) {
                // An option outside the known set ends the check with false, because its effect on
                // the deletion is not modelled here.
                if (w != "--force" && w != "--verbose" && w != "--dir") return false;
            } else if (w.find_first_not_of("rRfvdI", 1) != std::string::npos) {
                return false;
            } else if (w.find_first_of("rR") != std::string::npos) {
                recursive = true;
            }
            continue;
        }
        // Inside find's -exec, "{}" stands for the matches, not for a file of that name.
        // note_find_matches has already worked out whether they stay inside the project, so that
        // answer is used.
        if (w == "{}" && !paths_.find_matches.empty()) {
            if (!find_matches_inside_) return false;
            ++operands;
            continue;
        }
        for (const ResolvedPath& path : resolve_word(view.simple.arguments[k].text, paths_)) {
            // Place::Inside does not include the project root itself, so deleting the root is not
            // excused. A path reached through a link is refused, as it can lead elsewhere.
            if (path.through_link || place_of(path, paths_) != Place::Inside) return false;
            // With the root at /tmp and the home at /tmp/u, /tmp/build passes, /tmp/u does not,
            // and a glob is refused because it might name the home.
            if (holds_home && (path.pattern || below_or_at(*home, path.path))) return false;
        }
        ++operands;
    }
    // Both conditions are needed: a plain rm, or one without operands, is not the case this excuse
    // is for.
    return recursive && operands > 0;
}

// nested_in_words calls this before deciding an -exec command and clears the matches afterwards,
// so they do not affect later commands. deletes_inside_project reads both the matches and
// find_matches_inside_.
void Decider::note_find_matches(const CommandView& view) {
    // find [-H|-L|-P] START... EXPRESSION: "{}" stands for a path below a
    // start that the -name tests let through; without such a test (or with a
    // negation), for anything below a start.
    paths_.find_matches.clear();
    find_matches_inside_ = false;
    const std::vector<Argument>& arguments = view.simple.arguments;
    const std::vector<Unquoted>& words = view.words;
    std::size_t k = 0;
    while (k < words.size() && (words[k].text == "-H" || words[k].text == "-L" || words[k].text == "-P")) ++k;
    std::vector<ResolvedPath> starts;
    for (; k < words.size(); ++k) {
        const std::string& w = words[k].text;
        // The first option, parenthesis or negation begins the expression; the words before it are
        // the start directories.
        if (w.starts_with('-') || w == "(" || w == "!") break;
        for (ResolvedPath& path : resolve_word(arguments[k].text, paths_)) starts.push_back(std::move(path));
    }
    // find searches the working directory when no start is given.
    if (starts.empty()) starts = resolve_word(".", paths_);
    std::vector<std::string> names;
    bool negated = false;
    for (std::size_t j = k; j < words.size(); ++j) {
        const std::string& w = words[j].text;
        // Tests written after the first action do not limit what it receives, so the scan for
        // names stops there.
        if (w == "-exec" || w == "-execdir" || w == "-ok" || w == "-okdir") break;
        if (w == "!" || w == "-not") negated = true;
        if ((w == "-name" || w == "-iname") && j + 1 < words.size()) names.push_back(words[++j].text);
    }
    // Matches can count as inside only if a name test narrows them and no negation widens them
    // again; the loop below can still withdraw this.
    bool inside = !negated && !names.empty();
    for (const ResolvedPath& start : starts) {
        const Place place = place_of(start, paths_);
        // A start at the project root is accepted here, unlike in deletes_inside_project, because
        // the name test selects entries below it and not the root itself.
        if (start.pattern || (place != Place::Inside && place != Place::Root)) inside = false;
        for (const std::string& name : names) {
            // A name pattern that can match .git or the directory entries "." and ".." is not
            // excused, and neither is one with a slash.
            if (glob_matches(".git", name) || glob_matches(".", name) || glob_matches("..", name) || name.find('/') != std::string::npos)
                inside = false;
            ResolvedPath match = start;
            // Judged as the entry of that name in a start directory: what
            // lies deeper is judged by the start directories themselves.
            match.path = (start.pattern ? start.path : escape_glob(start.path)) + "/" + name;
            match.pattern = true;
            paths_.find_matches.push_back(std::move(match));
        }
        if (names.empty() || negated) {
            ResolvedPath match = start;
            paths_.find_matches.push_back(match);
            match.path = (start.pattern ? start.path : escape_glob(start.path)) + "/**";
            match.pattern = true;
            paths_.find_matches.push_back(std::move(match));
        }
    }
    // Stored after all starts are seen, since a single one outside the project makes the answer
    // false for the whole command.
    find_matches_inside_ = inside;
}

// Hands the command and its source words to follow_command, which updates paths_; later words
// resolve against the result. check_git_writes uses the same function on a copy for -C.
void Decider::follow_paths(const CommandView& view) {
    std::vector<std::string_view> raw;
    raw.reserve(view.simple.arguments.size());
    for (const Argument& argument : view.simple.arguments) raw.push_back(argument.text);
    follow_command(paths_, view.base, raw);
}

}  // namespace quorvane::decision
