// Understanding commands: the options of read tools that run programs or
// write files, and the invocations known to only read.
#include <algorithm>
#include <optional>

#include "decision/decider.hpp"

namespace quorvane::decision {

// Spelled as a plain command name: no path, quotes, escapes or expansions.
bool plain_name(std::string_view executable) noexcept {
    if (executable.empty()) return false;
    for (const char c : executable) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-' || c == '+';
        if (!ok) return false;
    }
    return true;
}

bool is_short_cluster(std::string_view word) noexcept {
    return word.size() >= 2 && word[0] == '-' && word[1] != '-';
}

bool word_option(std::string_view word, std::string_view spelling) noexcept {
    return word == spelling || (word.size() > spelling.size() && word.starts_with(spelling) &&
                                word[spelling.size()] == '=');
}

bool Decider::check_guarded_options(const Level& level, const CommandView& view) {
    bool guarded = false;
    bool has_rows = false;
    for (const GuardedOption& row : guarded_option_table()) {
        if (row.tool != view.base) continue;
        has_rows = true;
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
    if (has_rows && std::any_of(view.words.begin(), view.words.end(), [](const Unquoted& w) { return w.dynamic; })) {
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
        return std::any_of(words.begin(), words.end(), [&](const Unquoted& w) {
            return is_short_cluster(w.text) && w.text.find(row.spelling, 1) != std::string::npos;
        });
    case OptionForm::GitGlobal:
        for (std::size_t k = 0; k < words.size(); ++k) {
            const std::string& w = words[k].text;
            if (!w.starts_with('-')) return false;
            if (word_option(w, row.spelling) || (row.spelling == "-c" && w.starts_with("-c"))) return true;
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
    const std::size_t limit = static_cast<std::size_t>(spelling[0] - '0');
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
    if (scripts.empty() && first_operand) scripts.push_back(*first_operand);
    return scripts;
}

std::optional<std::string_view> Decider::awk_program(const std::vector<Unquoted>& words) {
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& w = words[k].text;
        if (w == "--") return k + 1 < words.size() ? std::optional<std::string_view>(words[k + 1].text) : std::nullopt;
        if (w == "-f" || w == "--file" || w == "-E" || w == "--exec") return std::nullopt;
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

const Allowance* Decider::find_allowance(const CommandView& view) const {
    if (std::any_of(view.words.begin(), view.words.end(), [](const Unquoted& w) { return w.dynamic; }))
        return nullptr;
    for (const Allowance& row : allowance_table()) {
        if (row.tool != "*" && row.tool != view.base) continue;
        if (allowance_matches(row, view.words)) return &row;
    }
    return nullptr;
}

bool Decider::allowance_matches(const Allowance& row, const std::vector<Unquoted>& words) const {
    const auto word = [&](std::size_t k) -> std::string_view {
        return k < words.size() ? std::string_view(words[k].text) : std::string_view();
    };
    switch (row.form) {
    case AllowanceForm::Subcommand:
        return word(0) == row.subcommand && (row.second.empty() || word(1) == row.second);
    case AllowanceForm::GitRead: {
        const std::optional<std::size_t> at = git_subcommand(words);
        return at && word(*at) == row.subcommand;
    }
    case AllowanceForm::GitBranchList: {
        const std::optional<std::size_t> at = git_subcommand(words);
        return at && word(*at) == "branch" && git_branch_lists(words, *at + 1);
    }
    case AllowanceForm::GitRemoteList: {
        const std::optional<std::size_t> at = git_subcommand(words);
        if (!at || word(*at) != "remote") return false;
        for (std::size_t k = *at + 1; k < words.size(); ++k)
            if (words[k].text != "-v" && words[k].text != "--verbose") return false;
        return true;
    }
    case AllowanceForm::GitTagList: {
        const std::optional<std::size_t> at = git_subcommand(words);
        if (!at || word(*at) != "tag") return false;
        bool lists = *at + 1 == words.size();
        for (std::size_t k = *at + 1; k < words.size(); ++k) {
            const std::string& w = words[k].text;
            if (w == "-l" || w == "--list" || w.starts_with("--list=")) lists = true;
            else if (w.starts_with('-') && !w.starts_with("--sort") && !w.starts_with("--format") &&
                     !w.starts_with("--contains") && !w.starts_with("--merged") && w != "-n" &&
                     !w.starts_with("--column") && !w.starts_with("--points-at"))
                return false;
        }
        return lists;
    }
    case AllowanceForm::GitStashList: {
        const std::optional<std::size_t> at = git_subcommand(words);
        return at && word(*at) == "stash" && word(*at + 1) == "list";
    }
    case AllowanceForm::SedPrint: return sed_prints_only(words);
    case AllowanceForm::AnyArguments:
    case AllowanceForm::DataOnly: return true;
    case AllowanceForm::VersionHelp:
        return words.size() == 1 && (words[0].text == "--version" || words[0].text == "--help");
    }
    return false;
}

// Where git's subcommand stands, after harmless global options only.
std::optional<std::size_t> Decider::git_subcommand(const std::vector<Unquoted>& words) const {
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& w = words[k].text;
        if (!w.starts_with('-')) return k;
        if (w == "--no-pager" || w == "-P" || w == "--no-optional-locks" || w == "--no-replace-objects" ||
            w == "--literal-pathspecs" || w == "--no-advice")
            continue;
        if (w == "-C" && k + 1 < words.size() && inside_project(words[k + 1])) {
            ++k;
            continue;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

bool Decider::git_branch_lists(const std::vector<Unquoted>& words, std::size_t from) {
    constexpr std::string_view kListing[] = {"-a", "--all", "-r", "--remotes", "-l", "--list"};
    constexpr std::string_view kWithValue[] = {"--contains", "--no-contains", "--merged", "--no-merged",
                                               "--points-at", "--sort", "--format"};
    constexpr std::string_view kHarmless[] = {"-v", "-vv", "--verbose", "--show-current", "--color",
                                              "--no-color", "--column", "--no-column", "-i", "--ignore-case",
                                              "--omit-empty"};
    bool listing = false;
    bool names = false;
    for (std::size_t k = from; k < words.size(); ++k) {
        const std::string& w = words[k].text;
        if (contains(kListing, w)) listing = true;
        else if (contains(kWithValue, w)) ++k;
        else if (w.starts_with("--") && w.find('=') != std::string::npos &&
                 contains(kWithValue, std::string_view(w).substr(0, w.find('='))))
            continue;
        else if (contains(kHarmless, w) || w.starts_with("--color=") || w.starts_with("--column=")) continue;
        else if (w.starts_with('-')) return false;
        else names = true;
    }
    return listing || !names;
}

bool Decider::sed_prints_only(const std::vector<Unquoted>& words) {
    constexpr std::string_view kHarmless[] = {"-E", "-r", "--regexp-extended", "-s", "--separate", "-u",
                                              "--unbuffered", "-z", "--null-data", "--posix", "--sandbox"};
    bool quiet = false;
    bool scripted = false;
    bool first_operand = true;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string& w = words[k].text;
        std::optional<std::string_view> script;
        if (w == "-n" || w == "--quiet" || w == "--silent") {
            quiet = true;
        } else if (contains(kHarmless, w)) {
            continue;
        } else if (w == "-e" || w == "--expression") {
            if (k + 1 >= words.size()) return false;
            script = words[++k].text;
        } else if (w.starts_with("--expression=")) {
            script = std::string_view(w).substr(13);
        } else if (is_short_cluster(w)) {
            const std::size_t last = w.size() - 1;
            if (w.find_first_not_of("nErsuz", 1) < last || w.find_first_not_of("nErsuze", 1) != std::string::npos)
                return false;
            if (w.find('n') != std::string::npos) quiet = true;
            if (w[last] == 'e') {
                if (k + 1 >= words.size()) return false;
                script = words[++k].text;
            }
        } else if (w.starts_with('-') && w != "-") {
            return false;
        } else if (first_operand && !scripted) {
            first_operand = false;
            script = w;
        }
        if (script) {
            scripted = true;
            if (!sed_script_facts(*script).prints_only) return false;
        }
    }
    return quiet && scripted;
}

}  // namespace quorvane::decision
