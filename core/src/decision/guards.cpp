// The guards: checks that never allow a command, whatever its score: injection
// patterns, line breaks, executables and variables set in front, and redirections.
#include <algorithm>

#include "context/context.hpp"
#include "decision/decider.hpp"
#include "rules/rules.hpp"

namespace quorvane::decision {

namespace {

// Adds Ask or Deny entries to a level's trace for the way a command is written, and no Allow
// entry. The checks are separate passes over one parsed command, sharing the level, the policy,
// the path state and a context that may be null. A redirection goes from check_redirections, which
// recovers its operator from the source text, to check_written_file, which grades the target.
// Several passes work out positions by subtracting pointers, so the parsed views must point into
// the text they came from. Only check_patterns hands a finding back for its caller to settle.
constexpr std::string_view kSystemDirectories[] = {"/bin", "/usr/bin", "/sbin", "/usr/sbin", "/usr/local/bin",
                                                   "/usr/local/sbin"};

}  // namespace

// Gives the values an order, so that check_written_file can keep the highest and compare it with
// System. Secrets and Protected share rank 3: under a strict comparison neither replaces the
// other, and both lead to a denial.
int sensitivity_rank(Sensitivity value) noexcept {
    switch (value) {
        case Sensitivity::Normal: return 0;
        case Sensitivity::Config: return 1;
        case Sensitivity::System: return 2;
        case Sensitivity::Secrets: return 3;
        case Sensitivity::Protected: return 3;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new one is left out.
    return 0;
}

// An unquoted, unescaped line break outside substitutions, groups and
// heredoc bodies: the shell ends the command there, so what follows is a
// further command the parse has taken for arguments.
bool has_bare_line_break(std::string_view text) noexcept {
    char quote = '\0';
    int depth = 0;
    bool backquote = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == '\'') {
            if (c == '\'') quote = '\0';
            continue;
        }
        // Skips the escaped character too, so a backslash before a line break joins the lines and
        // \" does not close a double quote. This has to come after the single-quote branch,
        // because a backslash is an ordinary character there.
        if (c == '\\') {
            ++i;
            continue;
        }
        if (quote == '"') {
            if (c == '"') quote = '\0';
            continue;
        }
        switch (c) {
        case '\'': case '"': quote = c; break;
        case '`': backquote = !backquote; break;
        case '(': case '{': ++depth; break;
        // The floor at zero matters: a stray closing bracket would otherwise take depth to -1, and
        // the depth == 0 test would miss a later line break.
        case ')': case '}': if (depth > 0) --depth; break;
        case '<':
            if (i + 1 < text.size() && text[i + 1] == '<') return false;  // a heredoc's body follows
            break;
        case '\n':
            if (depth == 0 && !backquote) return true;
            break;
        default: break;
        }
    }
    return false;
}

// Returns the detail text only when every remaining match is a substitution, leaving the entry to
// the caller. An empty result means that nothing matched or that the Ask entry has already been
// added, so it does not show that the command had no hits.
std::string Decider::check_patterns(const Level& level, const SimpleCommand& simple, const SubCommandResult& sub) {
    PatternMatches matches = match_injection_rules(sub.command);
    if (matches.empty() && context_ != nullptr && context_->is_zsh) matches = match_zsh_rules(sub.command);
    // Only hits whose construct the words really hold.
    const std::string_view base = simple.executable ? command_basename(*simple.executable) : std::string_view{};
    PatternMatches present;
    for (const PatternMatch& match : matches)
        if (pattern_construct_present(match.name, simple, base)) present.push_back(match);
    matches = present;
    if (matches.empty()) return {};
    // Only the first remaining match is described, even when several are present.
    std::string detail = std::string(matches[0].description) + " in " + brief(sub.command);
    // Command substitutions and <(...) alone: whether their output is only
    // data is known once the command is understood (the caller adds the entry).
    const bool substitutions = std::all_of(matches.begin(), matches.end(), [](const PatternMatch& match) {
        return match.name == "command_substitution_dollar" || match.name == "command_substitution_backtick" ||
               match.name == "process_substitution_in";
    });
    // One match of another kind is enough to skip this return: a $(...) beside a different pattern
    // gets its Ask entry here, whatever the substitution prints.
    if (substitutions) return detail;
    add(level, TraceKind::Guard, Decision::Ask, "guard:pattern", std::move(detail));
    return {};
}

// Compares the text before the last slash exactly, without resolving it. /usr/bin/ls gives
// /usr/bin and passes; ./build.sh gives "." and asks. A bare name has no slash and is left alone,
// as the shell looks it up in PATH.
void Decider::check_executable_path(const Level& level, std::string_view executable) {
    const std::size_t slash = executable.rfind('/');
    if (slash == std::string_view::npos) return;
    const std::string_view directory = executable.substr(0, slash);
    if (contains(kSystemDirectories, directory)) return;
    add(level, TraceKind::Guard, Decision::Ask, "guard:executable-path",
        brief(executable) + " runs from outside the system directories");
}

// NAME=VALUE words written in front of the command.
void Decider::check_prefix_assignments(const Level& level, const SimpleCommand& simple) {
    // The caller must have made sure that the command has an executable, since it is dereferenced
    // here without a test.
    const std::string_view text = simple.text;
    const std::string_view executable = *simple.executable;
    // The prefix is measured by pointer distance, so the executable must be a view into the
    // command's text. If it starts at the very beginning, there is nothing in front to check.
    if (executable.data() <= text.data() || executable.data() > text.data() + text.size()) return;
    const std::string_view prefix = text.substr(0, static_cast<std::size_t>(executable.data() - text.data()));
    std::size_t pos = 0;
    while (pos < prefix.size()) {
        const std::size_t start = prefix.find_first_not_of(" \t\n", pos);
        if (start == std::string_view::npos) break;
        std::size_t end = prefix.find_first_of(" \t\n", start);
        if (end == std::string_view::npos) end = prefix.size();
        const std::string_view word = prefix.substr(start, end - start);
        pos = end;
        const std::size_t equals = word.find('=');
        if (equals == std::string_view::npos || equals == 0) continue;
        const std::string_view name = word.substr(0, equals);
        if (!std::all_of(name.begin(), name.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            }))
            continue;
        const Unquoted value = unquote(word.substr(equals + 1));
        const bool pager = name.ends_with("PAGER");
        // Being listed is not enough: a value the shell computes at run time cannot be judged from
        // its text. Names ending in PAGER hold a program to run, so only an empty value or cat
        // passes; GIT_PAGER=less asks even if the table lists the name.
        const bool harmless = contains(harmless_variable_table(), name) && !value.dynamic &&
                              (!pager || value.text.empty() || value.text == "cat");
        if (!harmless)
            add(level, TraceKind::Guard, Decision::Ask, "guard:environment",
                std::string(name) + " set for " + brief(executable));
    }
}

void Decider::check_redirections(const Level& level, const SimpleCommand& simple) {
    const std::string_view text = level.text;
    for (const Redirection& redirection : simple.redirections) {
        const std::string_view target = redirection.target;
        if (target.empty() || target.starts_with("<<")) continue;
        // The offset below is a pointer difference, which means something only when the target is
        // a view into the level's text.
        if (target.data() < text.data() || target.data() > text.data() + text.size()) continue;
        std::size_t end = static_cast<std::size_t>(target.data() - text.data());
        while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
        // Walks back over operator characters. In "echo hi 2>> log" the target starts at 12, end
        // moves to 11 and start to 9, which gives ">>" without the descriptor number.
        std::size_t start = end;
        while (start > 0 && std::string_view("<>&|").find(text[start - 1]) != std::string_view::npos) --start;
        const std::string_view op = text.substr(start, end - start);
        // Input redirections stop here, while <> goes on because it also opens the file for
        // writing.
        if (op.find('>') == std::string_view::npos) continue;
        // 2>&1 and >&- copy or close a descriptor and name no file; >&out does name one and is
        // checked.
        if (op.ends_with('&') && (target == "-" || target.find_first_not_of("0123456789") == std::string_view::npos))
            continue;
        check_written_file(level, target);
        // ">" empties the file first: an existing one may hold work git does not have.
        if (op.find(">>") == std::string_view::npos) {
            for (const ResolvedPath& path : resolve_word(target, paths_)) {
                // A loss can be looked up only for one exact, known path, so globs and unresolved
                // words are passed over, as is anything outside the project.
                if (path.pattern || !path.known || place_of(path, paths_) != Place::Inside) continue;
                if (std::optional<std::string> lost = overwrite_loses(path.path))
                    add(level, TraceKind::Guard, Decision::Ask, "guard:overwrite", "redirect empties " + *lost);
            }
        }
        if ((policy_.project_writes_ask || policy_.rules.project_writes_ask) && !contains(kStreams, unquote(target).text))
            add(level, TraceKind::Guard, Decision::Ask, "guard:project-write",
                "redirect writes " + brief(target) + " (project writes ask)");
    }
}

void Decider::check_written_file(const Level& level, std::string_view raw) {
    const Unquoted path = unquote(raw);
    if (contains(kStreams, path.text)) return;
    const std::string shown = brief(raw);
    if (const std::optional<FileKind> kind = protected_file(path.text)) {
        add(level, TraceKind::Guard, Decision::Deny, "guard:redirect-write",
            "redirect writes " + shown +
                (*kind == FileKind::StartUp ? " (shell start-up file)" : " (credential file)"));
        // The denial is already the strictest outcome, so the weaker grades below would add
        // nothing.
        return;
    }
    bool outside = false;
    Sensitivity sensitivity = Sensitivity::Normal;
    // Looks up the word both as written and with its quotes removed, and keeps the higher rank.
    for (const std::string_view form : {raw, std::string_view(path.text)})
        if (const auto match = lookup_sensitivity(form); match && sensitivity_rank(match->sensitivity) > sensitivity_rank(sensitivity))
            sensitivity = match->sensitivity;
    if (context_ != nullptr) {
        const std::string resolved = resolve_path(path.text, *context_);
        // A match anywhere in the path counts, as written or resolved, so an entry "keys" also
        // covers old-keys/a.
        for (const std::string& protected_path : context_->protected_paths)
            if (path.text.find(protected_path) != std::string::npos ||
                resolved.find(protected_path) != std::string::npos)
                sensitivity = Sensitivity::Protected;
    }
    // System and above deny, Config asks, and the project boundary is tested only for what is
    // left, so this chain adds at most one entry.
    if (sensitivity_rank(sensitivity) >= sensitivity_rank(Sensitivity::System)) {
        add(level, TraceKind::Guard, Decision::Deny, "guard:redirect-write",
            "redirect writes " + shown + " (" + std::string(to_string(sensitivity)) + ")");
    } else if (sensitivity == Sensitivity::Config) {
        add(level, TraceKind::Guard, Decision::Ask, "guard:redirect-write",
            "redirect writes " + shown + " (config)");
    } else if (!inside_project(path)) {
        add(level, TraceKind::Guard, Decision::Ask, "guard:redirect-write",
            "redirect writes " + shown + " outside the project");
        // Remembered so that judge_path's guard:outside-write does not report the same fact twice
        // below; its other rules still add their entries.
        outside = true;
    }
    // The path as the shell resolves it: files that run later, links and
    // cd earlier in the string, quotes and globs.
    for (const ResolvedPath& resolved : resolve_word(raw, paths_)) {
        PathJudgement judgement = judge_path(resolved, PathUse::Written, paths_, context_);
        if (judgement.effect == Decision::Allow || (outside && judgement.rule == "guard:outside-write")) continue;
        add(level, TraceKind::Guard, judgement.effect, std::move(judgement.rule), "redirect " + judgement.detail);
    }
}

}  // namespace quorvane::decision
