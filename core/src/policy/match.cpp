// How allow, ask and block patterns match one command.
//
// Block and ask rules only tighten, so they err on the side of matching:
// the executable is compared by its base name with quotes and backslashes
// taken out, the further pattern words may have other words between them,
// and wrapper commands are looked through. Allow rules loosen, so they match
// only the command as the person wrote it in the rule.
#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "decision/decision_detail.hpp"
#include "quorvane/model.hpp"
#include "policy/policy_detail.hpp"
#include "quorvane/policy.hpp"

namespace quorvane {
namespace {

// Wrappers are looked through at most this deep (sudo env nice ... cmd).
constexpr int kMaxWrapperDepth = 8;

constexpr std::string_view kAnyFurtherWords = "*";

// The pattern against a further command line found inside a command (an
// inline git alias's shell command).
bool strict_pattern_matches_text(std::span<const std::string_view> pattern, std::string_view text);

// The word with its quote characters and backslashes taken out: what the
// shell would run for most words.
std::string unquoted(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    for (const char c : word)
        if (c != '\'' && c != '"' && c != '\\') out.push_back(c);
    return out;
}

// The words of a command's text split where the shell splits them: at white
// space outside quotes and after no backslash. Each word keeps its quotes.
std::vector<std::string_view> shell_tokens(std::string_view text) {
    std::vector<std::string_view> words;
    const std::size_t n = text.size();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    std::size_t i = 0;
    while (i < n) {
        while (i < n && blank(text[i])) ++i;
        if (i == n) break;
        const std::size_t start = i;
        while (i < n && !blank(text[i])) {
            const char c = text[i];
            if (c == '\\') {
                i += 2;
            } else if (c == '\'' || (c == '$' && i + 1 < n && text[i + 1] == '\'')) {
                const bool ansi = c == '$';
                i += ansi ? 2 : 1;
                while (i < n && text[i] != '\'') i += ansi && text[i] == '\\' ? 2 : 1;
                ++i;
            } else if (c == '"') {
                ++i;
                while (i < n && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
                ++i;
            } else {
                ++i;
            }
        }
        i = std::min(i, n);
        words.push_back(text.substr(start, i - start));
    }
    return words;
}

// A command as a list of words: the executable first, then the words that
// follow it in the text.
std::vector<std::string_view> words_from_executable(std::string_view text, std::string_view executable) {
    std::vector<std::string_view> words;
    std::size_t executable_end = std::string_view::npos;
    for (const std::string_view token : shell_tokens(text)) {
        const auto start = static_cast<std::size_t>(token.data() - text.data());
        if (executable_end == std::string_view::npos) {
            // Leading assignments and redirections come before it.
            if (text.substr(start).starts_with(executable)) {
                executable_end = start + executable.size();
                words.push_back(executable);
            }
        } else if (start >= executable_end) {
            words.push_back(token);
        }
    }
    if (words.empty()) words.push_back(executable);
    return words;
}

// Index of the command the wrapper or runner at `at` runs, or nothing when
// it is none; words.size() when it runs none. The wrapper table says which
// options take a value and what comes before the command. A command line
// given as an option's value (env -S, flock -c) is split into the words it
// stands for, which then take its place; `lines` keeps their text.
std::optional<std::size_t> wrapped_command(std::vector<std::string_view>& words, std::size_t at,
                                           std::deque<std::string>& lines) {
    std::vector<std::string> plain;
    plain.reserve(words.size() - at - 1);
    for (std::size_t k = at + 1; k < words.size(); ++k) plain.push_back(unquoted(words[k]));
    const std::vector<std::string_view> views(plain.begin(), plain.end());
    const decision::WrappedCommand wrapped = decision::find_wrapped(command_basename(unquoted(words[at])), views);
    if (wrapped.wrapper == nullptr) return std::nullopt;
    if (wrapped.script.empty()) return at + 1 + wrapped.at;
    std::size_t holder = 0;
    while (holder < plain.size() && !(wrapped.script.data() >= plain[holder].data() &&
                                      wrapped.script.data() <= plain[holder].data() + plain[holder].size()))
        ++holder;
    const std::string& line = lines.emplace_back(wrapped.script);
    const std::vector<std::string_view> inner = shell_tokens(line);
    const auto first = words.begin() + static_cast<std::ptrdiff_t>(at + 1);
    words.erase(first, first + static_cast<std::ptrdiff_t>(std::min(holder + 1, plain.size())));
    words.insert(words.begin() + static_cast<std::ptrdiff_t>(at + 1), inner.begin(), inner.end());
    return at + 1;
}

// The word as the shell passes it: quotes removed, backslashes and ANSI-C
// quoting ($'...') decoded.
std::string shell_word(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (c == '$' && i + 1 < word.size() && word[i + 1] == '\'') {
            for (i += 2; i < word.size() && word[i] != '\''; ++i) {
                if (word[i] != '\\' || i + 1 == word.size()) {
                    out.push_back(word[i]);
                    continue;
                }
                const char e = word[++i];
                const auto digits = [&](int base, std::size_t most) {
                    unsigned value = 0;
                    std::size_t n = 0;
                    for (; n < most && i + 1 < word.size(); ++n) {
                        const char d = word[i + 1];
                        const int v = d >= '0' && d <= '9'   ? d - '0'
                                      : d >= 'a' && d <= 'f' ? d - 'a' + 10
                                      : d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                             : 99;
                        if (v >= base) break;
                        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(v);
                        ++i;
                    }
                    return n > 0 ? static_cast<char>(value & 0xFF) : '\0';
                };
                switch (e) {
                    case 'n': out.push_back('\n'); break;
                    case 't': out.push_back('\t'); break;
                    case 'x': if (const char v = digits(16, 2)) out.push_back(v); break;
                    case '0': case '1': case '2': case '3':
                        --i;
                        if (const char v = digits(8, 3)) out.push_back(v);
                        break;
                    default: out.push_back(e); break;
                }
            }
        } else if (c == '\'') {
            for (++i; i < word.size() && word[i] != '\''; ++i) out.push_back(word[i]);
        } else if (c == '"') {
            for (++i; i < word.size() && word[i] != '"'; ++i) {
                if (word[i] == '\\' && i + 1 < word.size() &&
                    (word[i + 1] == '"' || word[i + 1] == '\\' || word[i + 1] == '$' || word[i + 1] == '`'))
                    ++i;
                out.push_back(word[i]);
            }
        } else if (c == '\\') {
            if (i + 1 < word.size()) out.push_back(word[++i]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool is_letter_or_digit(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "-fu": a cluster of short options, each a letter or digit.
bool short_cluster(std::string_view word) noexcept {
    return word.size() > 2 && word[0] == '-' && word[1] != '-' &&
           std::all_of(word.begin() + 1, word.end(), is_letter_or_digit);
}

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> out;
    for (const std::string_view token : shell_tokens(text)) out.push_back(shell_word(token));
    return out;
}

// git's global options that take the next word as their value.
constexpr std::string_view kGitValueOptions[] = {"-C", "-c", "--config-env", "--git-dir", "--work-tree",
                                                 "--namespace", "--super-prefix", "--exec-path"};

// A git command line with an alias defined inline (-c alias.NAME=VALUE)
// used as its subcommand: the words with the alias replaced by its value.
// A value beginning with "!" is a shell command, given in `shell_command`.
void expand_git_alias(std::vector<std::string>& words, std::string& shell_command) {
    std::vector<std::pair<std::string, std::string>> aliases;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!word.starts_with('-')) {
            for (const auto& [name, value] : aliases) {
                if (name != word) continue;
                if (value.starts_with('!')) {
                    shell_command = value.substr(1);
                    return;
                }
                std::vector<std::string> replacement = split_words(value);
                words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
                words.insert(words.begin() + static_cast<std::ptrdiff_t>(i), replacement.begin(), replacement.end());
                return;
            }
            return;
        }
        std::string_view setting;
        if (word == "-c" && i + 1 < words.size()) setting = words[i + 1];
        else if (word.starts_with("-c") && word.size() > 2) setting = std::string_view(word).substr(2);
        if (setting.starts_with("alias.")) {
            const std::size_t equals = setting.find('=');
            if (equals != std::string_view::npos)
                aliases.emplace_back(std::string(setting.substr(6, equals - 6)), std::string(setting.substr(equals + 1)));
        }
        if (std::find(std::begin(kGitValueOptions), std::end(kGitValueOptions), word) != std::end(kGitValueOptions))
            ++i;
    }
}

// The words after the executable as a block or ask rule sees them: each as
// the shell passes it, followed by what it also stands for: "--opt=value"
// also as "--opt" and "value", a cluster "-fu" also as "-f" and "-u", and
// the spellings of the equivalent-spelling table as the word a rule names.
std::vector<std::string> normalised_words(std::span<const std::string_view> words, std::string_view tool,
                                          std::string& shell_command) {
    std::vector<std::string> plain;
    plain.reserve(words.size());
    for (const std::string_view word : words) plain.push_back(shell_word(word));
    if (tool == "git") expand_git_alias(plain, shell_command);

    std::vector<std::string> out;
    out.reserve(plain.size() * 2);
    for (std::string& word : plain) {
        const std::size_t first = out.size();
        out.push_back(word);
        if (const std::size_t equals = word.find('='); word.starts_with("--") && equals != std::string::npos) {
            out.push_back(word.substr(0, equals));
            out.push_back(word.substr(equals + 1));
        } else if (short_cluster(word)) {
            for (std::size_t c = 1; c < word.size(); ++c) out.push_back(std::string{'-', word[c]});
        }
        for (const policy::EquivalentSpelling& row : policy::equivalent_spelling_table()) {
            if (row.tool != tool) continue;
            if (!row.subcommand.empty() && std::find(plain.begin(), plain.end(), row.subcommand) == plain.end())
                continue;
            for (std::size_t k = first, end = out.size(); k < end; ++k) {
                const bool same = row.prefix ? out[k].starts_with(row.spelling) : out[k] == row.spelling;
                if (same) out.emplace_back(row.canonical);
            }
        }
    }
    return out;
}

bool strict_word_matches(std::string_view word, std::string_view pattern_word, bool abbreviations) {
    if (word == pattern_word) return true;
    // A unique prefix of a long option stands for it with tools that take
    // one (--forc for --force); an ambiguous one is refused by the tool.
    return abbreviations && pattern_word.starts_with("--") && word.starts_with("--") && word.size() >= 4 &&
           word.size() < pattern_word.size() && pattern_word.starts_with(word) && word.find('=') == std::string_view::npos;
}

bool strict_matches_words(std::span<const std::string_view> pattern, std::string_view executable,
                          std::span<const std::string_view> after);

// The pattern against the command whose executable is words[at]: the first
// word against its base name, the others in order among the later words,
// normalised; the letters of a cluster in the pattern ("-rf") each anywhere.
bool strict_matches_at(std::span<const std::string_view> pattern, std::span<const std::string_view> words,
                       std::size_t at) {
    const std::string executable = shell_word(words[at]);
    return strict_matches_words(pattern, executable, words.subspan(at + 1));
}

bool strict_matches_words(std::span<const std::string_view> pattern, std::string_view executable,
                          std::span<const std::string_view> after) {
    const std::string_view tool = command_basename(executable);
    if (tool != pattern.front() && executable != pattern.front()) return false;
    std::string shell_command;
    const std::vector<std::string> words = normalised_words(after, tool, shell_command);
    if (!shell_command.empty() && strict_pattern_matches_text(pattern, shell_command)) return true;
    const bool abbreviations = policy::accepts_abbreviations(tool);
    std::size_t next = 0;
    for (std::size_t p = 1; p < pattern.size(); ++p) {
        if (p + 1 == pattern.size() && pattern[p] == kAnyFurtherWords) return true;
        if (short_cluster(pattern[p])) {
            const std::string_view letters = pattern[p].substr(1);
            const bool all = std::all_of(letters.begin(), letters.end(), [&](char letter) {
                const std::string option{'-', letter};
                return std::find(words.begin(), words.end(), option) != words.end() ||
                       std::find(words.begin(), words.end(), pattern[p]) != words.end();
            });
            if (!all) return false;
            continue;
        }
        while (next < words.size() && !strict_word_matches(words[next], pattern[p], abbreviations)) ++next;
        if (next == words.size()) return false;
        ++next;
    }
    return true;
}

bool strict_pattern_matches_text(std::span<const std::string_view> pattern, std::string_view text) {
    const std::vector<std::string_view> words = shell_tokens(text);
    if (words.empty()) return false;
    return strict_pattern_matches(std::string(pattern.front()) + [&] {
        std::string rest;
        for (std::size_t p = 1; p < pattern.size(); ++p) rest.append(" ").append(pattern[p]);
        return rest;
    }(), text, shell_word(words.front()));
}

}  // namespace

bool strict_pattern_matches(std::string_view pattern_text, std::string_view command_text,
                            std::optional<std::string_view> executable) {
    const std::vector<std::string_view> pattern = command_tokens(pattern_text);
    if (pattern.empty() || pattern.front() == kAnyFurtherWords || !executable) return false;
    std::vector<std::string_view> words = words_from_executable(command_text, *executable);
    std::deque<std::string> split_values;  // the words of env -S values, which `words` point into
    std::size_t at = 0;
    for (int depth = 0; at < words.size(); ++depth) {
        if (strict_matches_at(pattern, words, at)) return true;
        if (depth >= kMaxWrapperDepth) break;
        const std::optional<std::size_t> next = wrapped_command(words, at, split_values);
        if (!next) break;
        at = *next;
    }
    return false;
}

bool exact_pattern_matches(std::string_view pattern_text, std::string_view command_text,
                           std::optional<std::string_view> executable) {
    const std::vector<std::string_view> pattern = command_tokens(pattern_text);
    if (pattern.empty() || pattern.front() == kAnyFurtherWords || !executable) return false;
    // The executable must be the first word: nothing (no assignment, no
    // redirection) before it, and it is compared as written.
    const std::vector<std::string_view> words = command_tokens(command_text);
    if (words.empty() || words.front() != *executable || words.front() != pattern.front()) return false;
    for (std::size_t p = 1; p < pattern.size(); ++p) {
        if (p + 1 == pattern.size() && pattern[p] == kAnyFurtherWords) return true;
        if (p >= words.size() || words[p] != pattern[p]) return false;
    }
    return words.size() == pattern.size();
}

bool rule_matches(const PolicyRule& rule, std::string_view command_text, std::optional<std::string_view> executable) {
    return rule.action == RuleAction::Allow ? exact_pattern_matches(rule.pattern, command_text, executable)
                                            : strict_pattern_matches(rule.pattern, command_text, executable);
}

const PolicyRule* first_matching_rule(const PolicyRules& rules, RuleAction action, std::string_view command_text,
                                      std::optional<std::string_view> executable) {
    for (const PolicyRule& rule : rules.rules)
        if (rule.action == action && rule_matches(rule, command_text, executable)) return &rule;
    return nullptr;
}

std::string_view to_string(RuleAction action) noexcept {
    switch (action) {
        case RuleAction::Allow: return "allow";
        case RuleAction::Ask: return "ask";
        case RuleAction::Block: return "block";
    }
    return "block";
}

std::string_view to_string(RuleLayer layer) noexcept {
    return layer == RuleLayer::User ? "user" : "project";
}

}  // namespace quorvane
