// Path texts on arbitrary pairs. Input layout: the first byte n, then n bytes
// of pattern (fewer when the input ends), then the text. normalize_path,
// glob_match and lookup_sensitivity are compared with direct readings of
// their rules; path_context_weight must stay within its range for contexts
// built from the pair.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "context/context.hpp"
#include "invariants.hpp"
#include "rules/rules.hpp"

namespace {

using namespace quorvane;

// substr clamps the count, so a p longer than s compares unequal without a length test.
bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
// The size test must come first: without it the unsigned subtraction would wrap when p is longer
// than s.
bool ends_with(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(s.size() - p.size()) == p; }
// The cast matters where char is signed: bytes from 0x80 up would be negative there and would pass
// as ASCII.
bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Runs of "/" become one; a trailing "/" goes unless it is all that is left.
std::string reference_normalize(std::string_view path) {
    std::string out;
    for (char c : path)
        if (c != '/' || out.empty() || out.back() != '/') out.push_back(c);
    // "//a///b/" leaves the loop as "/a/b/" and loses its last slash here. "///" has become "/"
    // and stays, because the size must exceed 1.
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// nullopt: no opinion (the "?" rule on text that is not plain ASCII, where
// "character" and "byte" differ).
std::optional<bool> reference_glob(std::string_view text, std::string_view pattern) {
    const bool star = pattern.find('*') != std::string_view::npos;
    const bool question = pattern.find('?') != std::string_view::npos;
    // A pattern without wildcards matches the whole text or its tail after a slash: ".env" matches
    // "/home/a/.env" because the byte at 12 - 4 - 1 = 7 is "/". The strict size comparison keeps
    // that index from wrapping.
    if (!star && !question) {
        return text == pattern ||
               (text.size() > pattern.size() && ends_with(text, pattern) && text[text.size() - pattern.size() - 1] == '/');
    }
    // Each "?" stands for exactly one byte, so the lengths must agree. Once a "*" is present this
    // branch is not taken, and a "?" is compared literally in the pieces below.
    if (!star) {
        if (!is_ascii(text) || !is_ascii(pattern)) return std::nullopt;
        if (text.size() != pattern.size()) return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (pattern[i] != '?' && pattern[i] != text[i]) return false;
        return true;
    }
    // A pattern with k stars gives k + 1 pieces, some perhaps empty: "*.pem" gives "" and ".pem".
    // At least one star is present here, so front and back are different pieces.
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t at = pattern.find('*', start);
        parts.push_back(pattern.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    std::string_view rest = text;
    // The two anchored pieces are cut off before the middle is searched, so no byte serves twice:
    // "ab*ba" fails on "aba", since only "a" is left after the prefix.
    if (!starts_with(rest, parts.front())) return false;
    rest.remove_prefix(parts.front().size());
    if (!ends_with(rest, parts.back())) return false;
    rest.remove_suffix(parts.back().size());
    // Taking the leftmost hit for each middle piece leaves the most text for the later ones, so no
    // backtracking is needed.
    for (std::size_t i = 1; i + 1 < parts.size(); ++i) {
        if (parts[i].empty()) continue;
        const std::size_t at = rest.find(parts[i]);
        if (at == std::string_view::npos) return false;
        rest.remove_prefix(at + parts[i].size());
    }
    return true;
}

// Secrets and Protected share rank 25, so neither displaces the other in reference_lookup.
int rank(Sensitivity s) {
    switch (s) {
        case Sensitivity::Normal: return 0;
        case Sensitivity::Config: return 10;
        case Sensitivity::System: return 20;
        case Sensitivity::Secrets: return 25;
        case Sensitivity::Protected: return 25;
    }
    return -1;
}

// nullopt inside: undecided because a "?" rule met non-ASCII text.
std::optional<std::optional<SensitivityMatch>> reference_lookup(std::string_view path) {
    std::string_view t = path;
    while (starts_with(t, "./")) t.remove_prefix(2);
    const std::size_t slash = t.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? t : t.substr(slash + 1);
    const PathRule* best = nullptr;
    for (const PathRule& rule : sensitive_path_table()) {
        std::optional<bool> match;
        // A pattern that starts with "/" is held against the whole path, one with an inner slash
        // also against the path's tail, and one without a slash against the base name only.
        if (starts_with(rule.pattern, "/")) match = reference_glob(t, rule.pattern);
        else if (rule.pattern.find('/') != std::string_view::npos)
            match = ends_with(t, rule.pattern) ? std::optional<bool>(true) : reference_glob(t, rule.pattern);
        else match = reference_glob(base, rule.pattern);
        // One undecided rule leaves the whole lookup undecided, because it might have outranked
        // the best match so far.
        if (!match) return std::nullopt;
        // The strict comparison keeps the earlier rule on a tie: ranks 10, 25, 25 select the
        // second rule.
        if (*match && (best == nullptr || rank(rule.sensitivity) > rank(best->sensitivity))) best = &rule;
    }
    // An engaged outer optional with an empty inner one says that no rule matches, which the
    // caller still compares.
    if (best == nullptr) return std::optional<SensitivityMatch>{};
    return std::optional<SensitivityMatch>{SensitivityMatch{best->sensitivity, best->description}};
}

bool same(const std::optional<SensitivityMatch>& a, const std::optional<SensitivityMatch>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->sensitivity == b->sensitivity && a->description == b->description);
}

void check_path(std::string_view input, std::string_view path) {
    const std::string normal = normalize_path(path);
    FUZZ_CHECK(normal == reference_normalize(path), input);
    // Normalizing a second time must change nothing.
    FUZZ_CHECK(normalize_path(normal) == normal, input);

    const auto found = lookup_sensitivity(path);
    if (found) FUZZ_CHECK(found->sensitivity != Sensitivity::Protected, input);
    if (const auto expected = reference_lookup(path)) FUZZ_CHECK(same(found, *expected), input);
    // A leading "./" must not alter the result, with or without one already there.
    FUZZ_CHECK(same(lookup_sensitivity("./" + std::string(path)), found), input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // An empty input has no length byte, and size() - 1 below would wrap.
    if (input.empty()) return 0;
    // A first byte of 200 in an 11-byte input gives n = 10 and an empty text. The clamp keeps 1 +
    // n within the input, so neither substr can throw.
    const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(input[0]), input.size() - 1);
    const std::string_view pattern = input.substr(1, n);
    const std::string_view text = input.substr(1 + n);

    const bool matched = glob_match(text, pattern);
    if (const auto expected = reference_glob(text, pattern)) FUZZ_CHECK(matched == *expected, input);
    FUZZ_CHECK(glob_match(text, "*"), input);

    check_path(input, text);
    check_path(input, pattern);

    // Context points stay within -25..60 whatever the context holds.
    AnalysisContext context;
    // Overlapping slices of the pattern become the context's paths: with 12 bytes the root is
    // bytes 0 to 5, the home starts at byte 4 and the protected path is bytes 3 to 5. An empty
    // pattern makes them all empty strings.
    context.cwd = std::string(pattern);
    context.project_root = std::string(pattern.substr(0, pattern.size() / 2));
    context.home_dir = std::string(pattern.substr(pattern.size() / 3));
    context.protected_paths = {std::string(pattern.substr(pattern.size() / 4, 3))};
    for (Intent intent : {Intent::Write, Intent::Read}) {
        const int weight = path_context_weight(text, intent, &context);
        FUZZ_CHECK(weight >= -25 && weight <= 60, input);
        // Without a context the weight is 5 for both intents, whatever the path.
        FUZZ_CHECK(path_context_weight(text, intent, nullptr) == 5, input);
    }
    return 0;
}
