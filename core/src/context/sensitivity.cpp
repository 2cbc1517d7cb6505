// The sensitive-path lookup: the rows of the built-in table whose glob
// pattern matches a path, and of those the most severe, the earlier row on a
// tie.
#include "context/context.hpp"
#include "rules/rules.hpp"

namespace quorvane {
namespace {

using enum Sensitivity;

constexpr int severity(Sensitivity sensitivity) noexcept {
    switch (sensitivity) {
        case Normal: return 0;
        case Config: return 10;
        case System: return 20;
        case Secrets: return 25;
        case Protected: return 25;
    }
    return 0;
}

// Whether `text` can match a pattern at all, judged by its last byte: every
// way of matching a pattern that does not end in "*" or "?" (equality, a
// suffix after "/", a plain suffix, the last part of a "*" pattern) ends the
// text with the pattern's last byte. Most rows fail here without a full match.
bool last_byte_allows(std::string_view text, std::string_view pattern) noexcept {
    const char last = pattern.back();
    return last == '*' || last == '?' || (!text.empty() && text.back() == last);
}

// Every pattern of the table is non-empty (checked where the table is made).
bool rule_matches(const PathRule& rule, std::string_view path, std::string_view last_component) noexcept {
    const std::string_view pattern = rule.pattern;
    if (pattern.front() == '/') return last_byte_allows(path, pattern) && glob_match(path, pattern);
    if (pattern.find('/') != std::string_view::npos) {
        return last_byte_allows(path, pattern) && (path.ends_with(pattern) || glob_match(path, pattern));
    }
    return last_byte_allows(last_component, pattern) && glob_match(last_component, pattern);
}

}  // namespace

std::optional<SensitivityMatch> lookup_sensitivity(std::string_view path) noexcept {
    while (path.starts_with("./")) path.remove_prefix(2);
    const std::size_t slash = path.rfind('/');
    const std::string_view last_component = slash == std::string_view::npos ? path : path.substr(slash + 1);

    const PathRule* best = nullptr;
    for (const PathRule& rule : sensitive_path_table()) {
        if (!rule_matches(rule, path, last_component)) continue;
        if (best == nullptr || severity(rule.sensitivity) > severity(best->sensitivity)) best = &rule;
    }
    if (best == nullptr) return std::nullopt;
    return SensitivityMatch{best->sensitivity, best->description};
}

}  // namespace quorvane
