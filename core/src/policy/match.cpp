// How allow, ask and block patterns match one command.
//
// Block and ask rules only tighten, so they err on the side of matching:
// the executable is compared by its base name with quotes and backslashes
// taken out, the further pattern words may have other words between them,
// and wrapper commands are looked through. Allow rules loosen, so they match
// only the command as the person wrote it in the rule.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/analyzer.hpp"
#include "decision/decision_detail.hpp"
#include "quorvane/model.hpp"
#include "quorvane/policy.hpp"

namespace quorvane {
namespace {

// Wrappers are looked through at most this deep (sudo env nice ... cmd).
constexpr int kMaxWrapperDepth = 8;

constexpr std::string_view kAnyFurtherWords = "*";

// The word with its quote characters and backslashes taken out: what the
// shell would run for most words.
std::string unquoted(std::string_view word) {
    std::string out;
    out.reserve(word.size());
    for (const char c : word)
        if (c != '\'' && c != '"' && c != '\\') out.push_back(c);
    return out;
}

// A command as a list of words: the executable first, then the words that
// follow it in the text.
std::vector<std::string_view> words_from_executable(std::string_view text, std::string_view executable) {
    std::vector<std::string_view> words;
    std::size_t executable_end = std::string_view::npos;
    for (const std::string_view token : command_tokens(text)) {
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

bool is_assignment(std::string_view word) {
    const std::size_t equals = word.find('=');
    if (equals == 0 || equals == std::string_view::npos) return false;
    return std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(equals), [](char c) {
        return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Index of the command a wrapper at `at` runs, or words.size() when none.
// The wrapper table says which options take a value and what comes before
// the command. env -S (--split-string) gives the command line as its value,
// whose first word is then the command.
std::size_t wrapped_command(std::vector<std::string_view>& words, std::size_t at,
                            const decision::Wrapper& wrapper) {
    std::size_t operands = wrapper.operands;
    std::size_t i = at + 1;
    while (i < words.size()) {
        const std::string word = unquoted(words[i]);
        if (word == "--") return i + 1;
        if (wrapper.name == "env" && (word.starts_with("-S") || word.starts_with("--split-string"))) {
            const bool short_form = word.starts_with("-S");
            if (word == "-S" || word == "--split-string") return i + 1;
            const std::size_t value = short_form ? 2 : words[i].find('=');
            if (value == std::string_view::npos) return i + 1;
            words[i].remove_prefix(short_form ? std::min<std::size_t>(2, words[i].size()) : value + 1);
            return i;
        }
        if (wrapper.assignments && !word.starts_with('-') && is_assignment(word)) {
            ++i;
        } else if (word.starts_with("--")) {
            const bool takes_value =
                word.find('=') == std::string::npos &&
                wrapper.long_with_value.find("," + word + ",") != std::string_view::npos;
            i += takes_value ? 2 : 1;
        } else if (word.size() > 1 && word[0] == '-') {
            std::size_t step = 1;
            for (std::size_t c = 1; c < word.size(); ++c) {
                if (wrapper.short_with_value.find(word[c]) == std::string_view::npos) continue;
                if (c + 1 == word.size()) step = 2;
                break;
            }
            i += step;
        } else if (operands > 0) {
            --operands;
            ++i;
        } else {
            return i;
        }
    }
    return words.size();
}

bool strict_word_matches(std::string_view word, std::string_view pattern_word) {
    if (word == pattern_word) return true;
    const std::string plain = unquoted(word);
    if (plain == pattern_word) return true;
    // An option given with its value attached: --force=yes.
    return pattern_word.starts_with('-') && plain.size() > pattern_word.size() && plain.starts_with(pattern_word) &&
           plain[pattern_word.size()] == '=';
}

// The pattern against the command whose executable is words[at]: the first
// word against its base name, the others in order among the later words.
bool strict_matches_at(std::span<const std::string_view> pattern, std::span<const std::string_view> words,
                       std::size_t at) {
    const std::string executable = unquoted(words[at]);
    if (command_basename(executable) != pattern.front() && executable != pattern.front()) return false;
    std::size_t next = at + 1;
    for (std::size_t p = 1; p < pattern.size(); ++p) {
        if (p + 1 == pattern.size() && pattern[p] == kAnyFurtherWords) return true;
        while (next < words.size() && !strict_word_matches(words[next], pattern[p])) ++next;
        if (next == words.size()) return false;
        ++next;
    }
    return true;
}

}  // namespace

bool strict_pattern_matches(std::string_view pattern_text, std::string_view command_text,
                            std::optional<std::string_view> executable) {
    const std::vector<std::string_view> pattern = command_tokens(pattern_text);
    if (pattern.empty() || pattern.front() == kAnyFurtherWords || !executable) return false;
    std::vector<std::string_view> words = words_from_executable(command_text, *executable);
    std::size_t at = 0;
    for (int depth = 0; at < words.size(); ++depth) {
        if (strict_matches_at(pattern, words, at)) return true;
        const decision::Wrapper* wrapper =
            depth < kMaxWrapperDepth ? decision::lookup_wrapper(command_basename(unquoted(words[at]))) : nullptr;
        if (wrapper == nullptr) break;
        at = wrapped_command(words, at, *wrapper);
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
