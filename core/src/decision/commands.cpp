// Understanding commands: the options of read tools that run programs or
// write files, and the invocations known to only read.
#include <algorithm>
#include <optional>

#include "decision/decider.hpp"
#include "decision/kernel_paths.hpp"

namespace quorvane::decision {

// Spelled as a plain command name: no path, quotes, escapes or expansions.
bool plain_name(std::string_view executable) noexcept {
    // The loop below finds no bad character in an empty name and would accept it, so that case is
    // refused first.
    if (executable.empty()) return false;
    for (const char c : executable) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-' || c == '+';
        if (!ok) return false;
    }
    return true;
}

// "-n" and "-ne" qualify; a lone "-", often standard input, and words starting with "--" do not.
bool is_short_cluster(std::string_view word) noexcept {
    return word.size() >= 2 && word[0] == '-' && word[1] != '-';
}

// The "=" must follow the spelling directly: "--output=x" matches "--output", while "--output-dir"
// does not.
bool word_option(std::string_view word, std::string_view spelling) noexcept {
    return word == spelling || (word.size() > spelling.size() && word.starts_with(spelling) &&
                                word[spelling.size()] == '=');
}

namespace {

// Whether the words begin with `expected` ("run list").
bool first_words(const std::vector<Unquoted>& words, std::string_view expected) {
    std::size_t k = 0;
    while (!expected.empty()) {
        const std::size_t space = expected.find(' ');
        if (k >= words.size() || words[k].text != expected.substr(0, space)) return false;
        ++k;
        expected = space == std::string_view::npos ? std::string_view() : expected.substr(space + 1);
    }
    return true;
}

}  // namespace

bool Decider::check_guarded_options(const Level& level, const CommandView& view) {
    bool guarded = false;
    bool has_rows = false;
    for (const GuardedOption& row : guarded_option_table()) {
        if (row.tool != view.base) continue;
        has_rows = true;
        if (!row.unless.empty() && first_words(view.words, row.unless)) continue;
        if (!option_used(row, view)) continue;
        guarded = true;
        std::string detail(view.base);
        if (!row.spelling.empty() && row.form != OptionForm::Operands) {
            detail.push_back(' ');
            detail.append(row.form == OptionForm::Short ? "-" : "").append(row.spelling);
        }
        detail.append(": ").append(row.effect);
        add(level, TraceKind::Guard, Decision::Ask, "guard:option", std::move(detail));
    }
    // A word expanding at run time may turn into a guarded option, unless
    // it is the quoted value of an option spelled out before it.
    const bool expands = std::any_of(view.words.begin(), view.words.end(),
                                     [](const Unquoted& w) { return w.dynamic && !expands_in_value_only(w); });
    if (has_rows && expands) {
        guarded = true;
        add(level, TraceKind::Guard, Decision::Ask, "guard:option",
            std::string(view.base) + ": an argument expands at run time");
    }
    return guarded;
}

bool Decider::option_used(const GuardedOption& row, const CommandView& view) const {
    const std::vector<Unquoted>& words = view.words;
    switch (row.form) {
    case OptionForm::Word:
        return std::any_of(words.begin(), words.end(), [&](const Unquoted& w) { return word_option(w.text, row.spelling); });
    case OptionForm::Prefix:
        return std::any_of(words.begin(), words.end(), [&](const Unquoted& w) { return w.text.starts_with(row.spelling); });
    case OptionForm::Short:
        // The search starts at 1 to pass the dash and covers the whole cluster, so "o" is found in
        // "-uo" as well as in "-o".
        return std::any_of(words.begin(), words.end(), [&](const Unquoted& w) {
            return is_short_cluster(w.text) && w.text.find(row.spelling, 1) != std::string::npos;
        });
    case OptionForm::GitGlobal:
        for (std::size_t k = 0; k < words.size(); ++k) {
            const std::string& w = words[k].text;
            // Global options stand before the subcommand, so the first word without a dash ends
            // the search; a "-c" after "log" belongs to log.
            if (!w.starts_with('-')) return false;
            if (word_option(w, row.spelling) || (row.spelling == "-c" && w.starts_with("-c"))) return true;
            // These take the next word as their value. Without the skip, "dir" in "-C dir -c a=b
            // log" would pass for the subcommand and the "-c" behind it would be missed.
            if (w == "-C" || w == "-c" || w == "--config-env" || w == "--git-dir" || w == "--work-tree" ||
                w == "--namespace" || w == "--super-prefix")
                ++k;
        }
        return false;
    case OptionForm::AnyUse: return true;
    case OptionForm::Operands: return too_many_operands(row.spelling, words);
    case OptionForm::SedScript:
        for (const std::string_view script : sed_scripts(words)) {
            const SedFacts facts = sed_script_facts(script);
            if (facts.runs || facts.writes) return true;
        }
        return false;
    case OptionForm::AwkProgram: {
        const std::optional<std::string_view> program = awk_program(words);
        return program && awk_program_reaches_out(*program);
    }
    }
    return false;
}

// "N -x -y": more than N operands, the words after -x or -y being values.
bool Decider::too_many_operands(std::string_view spelling, const std::vector<Unquoted>& words) {
    const std::size_t space = spelling.find(' ');
    // The limit is a single digit, so a row can state 0 to 9, and its spelling must not be empty.
    const std::size_t limit = static_cast<std::size_t>(spelling[0] - '0');
    // The slice keeps its leading space, so "1 -f -s" gives " -f -s". Whole options can then be
    // matched between spaces, with the last one, which has no space after it, caught by ends_with.
    const std::string_view value_options = space == std::string_view::npos ? "" : spelling.substr(space);
    std::size_t operands = 0;
    bool options_end = false;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& w = words[k].text;
        if (!options_end && w == "--") {
            options_end = true;
        } else if (!options_end && w.size() > 1 && w[0] == '-') {
            if (value_options.find(" " + w + " ") != std::string_view::npos ||
                value_options.ends_with(" " + w))
                ++k;
        } else if (!contains(kStreams, w)) {
            ++operands;
        }
    }
    return operands > limit;
}

// The returned views point into the words, which must outlive them.
std::vector<std::string_view> Decider::sed_scripts(const std::vector<Unquoted>& words) {
    std::vector<std::string_view> scripts;
    std::optional<std::string_view> first_operand;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& w = words[k].text;
        if (w == "-e" || w == "--expression") {
            if (k + 1 < words.size()) scripts.push_back(words[++k].text);
        } else if (w.starts_with("--expression=")) {
            scripts.push_back(std::string_view(w).substr(13));
        } else if (is_short_cluster(w) && w.back() == 'e' && w.find_first_not_of("nEersuz", 1) == std::string::npos) {
            if (k + 1 < words.size()) scripts.push_back(words[++k].text);
        } else if ((w == "-f" || w == "--file" || w == "-l" || w == "--line-length") && k + 1 < words.size()) {
            ++k;
        } else if (!w.starts_with('-') && !first_operand) {
            first_operand = w;
        }
    }
    // sed reads its first operand as the script only when no "-e" gave one: "sed -n p f" yields
    // "p", and in "sed -e p f" the "f" is a file.
    if (scripts.empty() && first_operand) scripts.push_back(*first_operand);
    return scripts;
}

std::optional<std::string_view> Decider::awk_program(const std::vector<Unquoted>& words) {
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& w = words[k].text;
        if (w == "--") return k + 1 < words.size() ? std::optional<std::string_view>(words[k + 1].text) : std::nullopt;
        // The program text then lies in a file, so there is nothing on the command line to return.
        if (w == "-f" || w == "--file" || w == "-E" || w == "--exec") return std::nullopt;
        // With "-F : '{print}' f" the ":" is skipped and "{print}" is returned; the joined form
        // "-F:" is a single word and is passed over below.
        if (w == "-F" || w == "-v" || w == "--assign" || w == "--field-separator" || w == "-i" || w == "-l") {
            ++k;
            continue;
        }
        if (w.size() > 1 && w[0] == '-') continue;
        return words[k].text;
    }
    return std::nullopt;
}

bool Decider::touches_sensitive(const SubCommandResult& sub) {
    return std::any_of(sub.targets.begin(), sub.targets.end(), [](const TargetPath& t) {
        return sensitivity_rank(t.sensitivity) >= sensitivity_rank(Sensitivity::System);
    });
}

// Globs that expand into options: where the tool still reads options, a
// glob matching a name that starts with "-" hands the tool that option
// (tar * with a file named --checkpoint-action=exec=sh x). The words as bash
// expands them against the directory must be understood too; a directory
// that cannot be listed leaves the glob not understood.
std::optional<std::string> Decider::globbed_options(const ToolModel& model, const CommandView& view) const {
    if (!paths_.cwd) return std::nullopt;
    std::vector<Unquoted> expanded;
    std::string first_option;
    std::string shown;
    for (std::size_t k = 0; k < view.words.size(); ++k) {
        const Unquoted& word = view.words[k];
        if (word.text == "--") {
            expanded.insert(expanded.end(), view.words.begin() + static_cast<std::ptrdiff_t>(k), view.words.end());
            break;
        }
        const std::size_t slash = word.text.find('/');
        const std::string head = word.text.substr(0, slash);
        if (!word.glob || word.dynamic || head.find_first_of("*?[") == std::string::npos || slash == 0) {
            expanded.push_back(word);
            continue;
        }
        // The first component as the shell matches it: its quoted parts literal.
        std::string component = head;
        const std::string prefix = escape_glob(*paths_.cwd == "/" ? "" : *paths_.cwd) + "/";
        if (const std::vector<ResolvedPath> resolved = resolve_word(view.simple.arguments[k].text, paths_);
            !resolved.empty() && resolved.front().path.starts_with(prefix)) {
            const std::string_view rest = std::string_view(resolved.front().path).substr(prefix.size());
            component = std::string(rest.substr(0, rest.find('/')));
        }
        // Only a component that may start with "-" can hand over an option.
        if (!globs_intersect(component, "-*")) {
            expanded.push_back(word);
            continue;
        }
        const std::optional<std::vector<std::string>> names = names_matching(*paths_.cwd, component);
        if (!names) return std::string(view.base) + " " + brief(word.text) + ": the glob's directory cannot be listed here";
        bool dashed = false;
        for (const std::string& name : *names) {
            expanded.push_back(Unquoted{name + word.text.substr(head.size()), false, false});
            if (name.starts_with('-') && !dashed) {
                dashed = true;
                if (first_option.empty()) {
                    first_option = name;
                    shown = word.text;
                }
            }
        }
        if (names->empty()) expanded.push_back(word);
    }
    if (first_option.empty()) return std::nullopt;
    const Understanding again = understand_command(model, view.base, expanded);
    if (again.understood) return std::nullopt;
    return std::string(view.base) + " " + brief(shown) + ": the glob matches " + brief(first_option) + ", which " +
           std::string(view.base) + " reads as an option (" + again.refusal + ")";
}

// Whether a directory the command changes into (or works in) lies inside the
// project, from the directory the string stands in, as named and where the
// kernel reaches it (through links on disk or in the string; an alias whose
// file is unknown is not inside). Without a project root, as named against
// the context's directory.
bool Decider::directory_inside(const CommandView& view, const NamedPath& path) const {
    const Unquoted word{path.value, false, false};
    if (!paths_.project_root || path.word >= view.simple.arguments.size() || view.words[path.word].text != path.value)
        return inside_project(word);
    for (const ResolvedPath& resolved : resolve_word(view.simple.arguments[path.word].text, paths_)) {
        if (!resolved.unreachable.empty()) return false;
        switch (place_of(resolved, paths_)) {
            case Place::Inside:
            case Place::Root:
            case Place::GitDirectory: break;
            case Place::Outside: return false;
            case Place::Unknown:
                if (!inside_project(word)) return false;
                break;
        }
    }
    return true;
}

// A command read through its tool's model, and the paths it names judged:
// a directory changed into outside the project, a credential file or a
// sensitive target is not understood.
std::optional<Understanding> Decider::understand(const CommandView& view) const {
    if (!plain_name(*view.simple.executable)) return std::nullopt;
    const ToolModel* model = find_tool_model(view.base);
    if (model == nullptr) return Understanding{};
    Understanding out = understand_command(*model, view.base, view.words);
    if (!out.understood) return out;
    if (std::optional<std::string> refusal = globbed_options(*model, view)) {
        out.understood = false;
        out.refusal = std::move(*refusal);
        return out;
    }
    if (std::optional<std::string> why = loaded_configuration(view, out)) {
        out.understood = false;
        out.refusal = std::move(*why);
        return out;
    }
    for (const NamedPath& path : out.paths) {
        const Unquoted word{path.value, false, false};
        // "cd ~" goes where "cd" alone goes: home, where later paths are judged.
        const bool home = (view.base == "cd" || view.base == "pushd") && (path.value == "~" || path.value == "~/");
        if (path.kind == Value::Directory && !home && !directory_inside(view, path)) {
            out.understood = false;
            out.refusal = std::string(view.base) + " " + brief(path.value) + ": a directory outside the project";
            return out;
        }
        if (protected_file(path.value)) {
            out.understood = false;
            out.refusal = std::string(view.base) + " " + brief(path.value) + ": a credential or start-up file";
            return out;
        }
    }
    // git's index and ref changes run the repository's hooks (githooks(5)):
    // with a hooks directory configured (husky's .husky is the project's
    // own) or such a hook installed, or another repository chosen, they may
    // run anything.
    if (out.writes && view.base == "git" &&
        (policy_.rules.hooks_directory || policy_.rules.index_hooks ||
         (!view.words.empty() && view.words[0].text.starts_with('-')))) {
        out.understood = false;
        out.refusal = brief(view.sub.command) + ": the repository's hooks may run when its index or refs change";
        return out;
    }
    if (touches_sensitive(view.sub)) {
        out.understood = false;
        out.refusal = brief(view.sub.command) + ": touches a sensitive path";
    }
    return out;
}
}  // namespace quorvane::decision
