// Path texts against the caller's context: normalisation, scope, the glob
// matcher of the sensitive-path table, resolution against the working
// directory, and context points. All of it is byte work on texts.
#include <array>
#include <string>
#include <string_view>

#include "context/context.hpp"
#include "rules/rules.hpp"
#include "text/utf8.hpp"

namespace quorvane {
namespace {

// Runs of "/" become one "/", and a trailing "/" goes unless it is the whole
// text. Same result as stripping trailing slashes first and collapsing after.
void normalize_in_place(std::string& text) noexcept {
    std::size_t out = 0;
    for (std::size_t in = 0; in < text.size(); ++in) {
        if (text[in] == '/' && out > 0 && text[out - 1] == '/') continue;
        text[out++] = text[in];
    }
    if (out > 1 && text[out - 1] == '/') --out;
    text.resize(out);
}

std::string_view strip_leading_dot_slash(std::string_view text) noexcept {
    while (text.starts_with("./")) text.remove_prefix(2);
    return text;
}

// Length of the character starting at text[0]: a well-formed UTF-8 sequence
// counts as one character, and so does each byte that does not begin one.
std::size_t char_length(std::string_view text) noexcept {
    const text::Decoded c = text::decode(text, 0);
    return c.well_formed() ? c.length : 1;
}

// A pattern with "?" and no "*": equal byte lengths, then character by
// character until either text ends, each pattern character "?" or equal.
bool question_match(std::string_view text, std::string_view pattern) noexcept {
    if (text.size() != pattern.size()) return false;
    while (!text.empty() && !pattern.empty()) {
        const std::size_t t = char_length(text);
        const std::size_t p = char_length(pattern);
        if (!(p == 1 && pattern[0] == '?') && text.substr(0, t) != pattern.substr(0, p)) return false;
        text.remove_prefix(t);
        pattern.remove_prefix(p);
    }
    return true;
}

// A pattern with "*": the part before the first "*" anchors at the start,
// the part after the last "*" at the end, and the parts between are found
// left to right, each at its first occurrence after the previous one.
bool star_match(std::string_view text, std::string_view pattern) noexcept {
    const std::size_t first_star = pattern.find('*');
    const std::size_t last_star = pattern.rfind('*');
    const std::string_view first = pattern.substr(0, first_star);
    const std::string_view last = pattern.substr(last_star + 1);
    if (!text.starts_with(first)) return false;
    text.remove_prefix(first.size());
    if (!text.ends_with(last)) return false;
    text.remove_suffix(last.size());

    std::string_view middle =
        first_star == last_star ? std::string_view{} : pattern.substr(first_star + 1, last_star - first_star - 1);
    while (true) {
        const std::size_t star = middle.find('*');
        const std::string_view part = middle.substr(0, star);
        if (!part.empty()) {
            const std::size_t at = text.find(part);
            if (at == std::string_view::npos) return false;
            text.remove_prefix(at + part.size());
        }
        if (star == std::string_view::npos) break;
        middle.remove_prefix(star + 1);
    }
    return true;
}

constexpr std::array<std::string_view, 10> kSystemPrefixes{
    "/etc", "/usr", "/bin", "/lib", "/var", "/opt", "/sys", "/sbin", "/proc", "/boot",
};

bool modifies(Intent intent) noexcept { return intent == Intent::Write || intent == Intent::Delete; }

}  // namespace

std::string normalize_path(std::string_view path) {
    std::string text(path);
    normalize_in_place(text);
    return text;
}

PathScope classify_scope(std::string_view path, const AnalysisContext* context) {
    const std::string n = normalize_path(path);
    if (n == "/") return PathScope::Root;
    if (context != nullptr && context->home_dir) {
        const std::string h = normalize_path(*context->home_dir);
        if (n == h || (n.size() == h.size() + 1 && n.starts_with(h) && n.back() == '/')) return PathScope::Home;
    }
    if (n == "~" || n == "~/") return PathScope::Home;
    for (const std::string_view prefix : kSystemPrefixes) {
        if (n.starts_with(prefix)) return PathScope::System;
    }
    return PathScope::SingleFile;
}

bool glob_match(std::string_view text, std::string_view pattern) noexcept {
    if (pattern.find('*') != std::string_view::npos) return star_match(text, pattern);
    if (pattern.find('?') != std::string_view::npos) return question_match(text, pattern);
    if (text == pattern) return true;
    return text.size() > pattern.size() && text.ends_with(pattern) && text[text.size() - pattern.size() - 1] == '/';
}

std::string resolve_path(std::string_view path, const AnalysisContext& context) {
    std::string n = normalize_path(path);
    if (!n.empty() && (n.front() == '/' || n.front() == '~')) return n;
    const std::optional<std::string>& base = context.cwd ? context.cwd : context.project_root;
    if (!base || base->empty()) return n;

    // Normalising the joined text equals joining the normalised base: the
    // base's trailing slashes merge into the separator either way.
    const std::string_view relative = strip_leading_dot_slash(n);
    std::string joined;
    joined.reserve(base->size() + 1 + relative.size());
    joined.append(*base).append(1, '/').append(relative);
    normalize_in_place(joined);
    return joined;
}

std::int16_t path_context_weight(std::string_view path, Intent intent, const AnalysisContext* context) {
    if (context == nullptr) return 5;
    const std::string resolved = resolve_path(path, *context);

    int weight = 0;
    if (context->project_root) {
        const std::string root = normalize_path(*context->project_root);
        if (resolved.starts_with(root)) {
            weight = modifies(intent) ? -10 : 0;
            std::string_view rest = std::string_view(resolved).substr(root.size());
            while (rest.starts_with('/')) rest.remove_prefix(1);
            for (const NameRow& dir : disposable_directory_table()) {
                if (rest.starts_with(dir.name)) {
                    weight -= 15;
                    break;
                }
            }
        } else {
            weight = modifies(intent) ? 20 : 0;
        }
    }
    if (context->home_dir) {
        const std::string home = normalize_path(*context->home_dir);
        if (resolved.starts_with(home) && context->cwd && (!context->cwd->starts_with(home) || resolved == home)) {
            weight += 15;
        }
    }
    for (const std::string& protected_path : context->protected_paths) {
        if (resolved.find(protected_path) != std::string::npos) {
            weight += 25;
            break;
        }
    }
    return static_cast<std::int16_t>(weight);
}

}  // namespace quorvane
