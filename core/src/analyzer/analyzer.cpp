// Classification of one simple command against the built-in tables, and its
// score.
#include "analyzer/analyzer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "context/context.hpp"
#include "text/char_sets.hpp"
#include "text/utf8.hpp"

namespace quorvane {
namespace {

// Length in bytes of the Unicode White_Space character that starts at
// text[pos], 0 when none does; bytes that are not valid UTF-8 are never white
// space.
inline std::size_t white_space_length(std::string_view text, std::size_t pos) noexcept {
    const text::Decoded c = text::decode(text, pos);
    return text::is_white_space(c.code_point) ? c.length : 0;
}

// Hands each non-empty piece of text between runs of white space to visit, in
// order, until visit returns true; returns whether it did.
template <typename Visit>
bool find_token(std::string_view text, Visit&& visit) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (const std::size_t skip = white_space_length(text, pos)) {
            pos += skip;
            continue;
        }
        // The character here is not white space, so the piece is never empty. The scan then moves
        // byte by byte: a position inside a multi-byte character does not decode as white space,
        // so it cannot split a token.
        const std::size_t start = pos;
        while (pos < text.size() && white_space_length(text, pos) == 0) ++pos;
        if (visit(text.substr(start, pos - start))) return true;
    }
    return false;
}

// A token holds a flag's piece when it is the piece, or the piece followed by
// "=" and anything.
bool token_holds(std::string_view token, std::string_view piece) noexcept {
    // The piece "--force" is held by "--force" and "--force=yes" but not by "--forced". When the
    // sizes differ, the prefix test has already shown the token to be longer, so the index is in
    // range.
    if (!token.starts_with(piece)) return false;
    return token.size() == piece.size() || token[piece.size()] == '=';
}

// The tokens of a command text, split once for all its flags. Commands of
// ordinary length keep them in place; only very long ones spill to the heap.
class TokenList {
public:
    // Stores views, not copies: the text must outlive the list.
    explicit TokenList(std::string_view text) {
        find_token(text, [this](std::string_view token) {
            if (count_ < inline_.size())
                inline_[count_] = token;
            else
                spill_.push_back(token);
            // Counts spilled tokens too: after 50 tokens it is 50, with 48 in place and 2 in
            // spill_. That is why holds() caps it at the array size before indexing.
            ++count_;
            return false;
        });
    }

    bool holds(std::string_view piece) const noexcept {
        const std::size_t in_place = std::min(count_, inline_.size());
        for (std::size_t i = 0; i < in_place; ++i)
            if (token_holds(inline_[i], piece)) return true;
        for (const std::string_view token : spill_)
            if (token_holds(token, piece)) return true;
        return false;
    }

private:
    std::array<std::string_view, 48> inline_{};
    std::vector<std::string_view> spill_;
    std::size_t count_ = 0;
};

// One entry of words may hold several pieces. All pieces of all entries must occur among the
// tokens, in any order and at any place, so an entry "-r -f" matches "rm -f -r dir". The visitor
// returns true at the first missing piece, which ends the search. A flag without words matches
// every command.
bool flag_matches(const TokenList& tokens, const DangerousFlag& flag) noexcept {
    const std::size_t words = std::min<std::size_t>(flag.word_count, flag.words.size());
    for (std::size_t w = 0; w < words; ++w) {
        const bool piece_missing =
            find_token(flag.words[w], [&](std::string_view piece) { return !tokens.holds(piece); });
        if (piece_missing) return false;
    }
    return true;
}

// Indexed by the enumerator's numeric value, so the entries of these three tables must stay in the
// order of their enums.
constexpr std::array<std::int16_t, 7> kScopeWeight{0, 0, 5, 15, 25, 30, 40};     // by PathScope
constexpr std::array<std::int16_t, 5> kSensitivityWeight{0, 10, 20, 25, 25};     // by Sensitivity
constexpr std::array<std::int16_t, 3> kReversibilityWeight{-10, 5, 15};          // by Reversibility

// A value beyond the table weighs 0 instead of reading past its end, so an enumerator added
// without a weight goes unnoticed in the score.
template <typename Array, typename Enum>
std::int16_t weight_of(const Array& weights, Enum value) noexcept {
    const auto index = static_cast<std::size_t>(value);
    return index < weights.size() ? weights[index] : 0;
}

void add_once(std::vector<RiskFactor>& factors, RiskFactor factor) {
    if (std::find(factors.begin(), factors.end(), factor) == factors.end()) factors.push_back(factor);
}

// The context's protected paths come first and override the built-in lookup. They are found as
// substrings: an entry "/srv/db" covers "/srv/db/x" and also "/mnt/srv/db".
Sensitivity target_sensitivity(std::string_view path, const AnalysisContext* context) noexcept {
    if (context != nullptr) {
        for (const std::string& protected_path : context->protected_paths)
            if (path.find(protected_path) != std::string_view::npos) return Sensitivity::Protected;
    }
    const auto match = lookup_sensitivity(path);
    return match ? match->sensitivity : Sensitivity::Normal;
}

void add_target(std::vector<TargetPath>& targets, std::string_view path, const AnalysisContext* context) {
    targets.push_back(TargetPath{std::string(path), classify_scope(path, context), target_sensitivity(path, context)});
}

}  // namespace

bool dangerous_flag_matches(std::string_view text, const DangerousFlag& flag) {
    return flag_matches(TokenList(text), flag);
}

// Judges by spelling alone, without looking at the file system: "./a", "~", "src/a" and a lone "*"
// count, "README" does not. A leading "-" rules an argument out even if it holds a slash, as in
// "--out=/tmp/x".
bool is_path_candidate(std::string_view argument) noexcept {
    if (argument.empty() || argument.front() == '-') return false;
    const char first = argument.front();
    return first == '.' || first == '/' || first == '~' || argument.find('/') != std::string_view::npos ||
           argument == "*";
}

// Fills everything in the record except its score. The strongest pattern weight goes out through
// pattern_weight, so that score_command can use it without matching the rules again.
SubCommandResult analyze_command(const SimpleCommand& command, const AnalysisContext* context, bool is_zsh,
                                 std::span<const ParseAnomaly> anomalies, std::uint8_t& pattern_weight) {
    SubCommandResult sub;
    sub.command.assign(command.text);

    // Stays null when there is no executable or the table does not know its base name; intent and
    // reversibility then fall back to Execute and HardToReverse.
    const CommandRule* rule = nullptr;
    if (command.executable) {
        sub.executable.emplace(*command.executable);
        const std::string_view base = command_basename(*command.executable);
        rule = lookup_command(base);
        const std::span<const Capability> capabilities = lookup_capabilities(base);
        sub.capabilities.assign(capabilities.begin(), capabilities.end());
    }
    sub.intent.push_back(rule ? rule->intent : Intent::Execute);
    sub.reversibility = rule ? rule->reversibility : Reversibility::HardToReverse;

    if (rule != nullptr && !rule->dangerous_flags.empty()) {
        const TokenList tokens(command.text);
        for (const DangerousFlag& flag : rule->dangerous_flags) {
            if (!flag_matches(tokens, flag)) continue;
            sub.flags.push_back(FlagMatch{flag.words[0], flag.modifier, flag.risk_factor, flag.description});
        }
    }

    for (const Argument& argument : command.arguments)
        if (is_path_candidate(argument.text)) add_target(sub.targets, argument.text, context);
    for (const Redirection& redirection : command.redirections)
        if (!redirection.target.empty()) add_target(sub.targets, redirection.target, context);
    // Keeps the list non-empty for a command without paths. This entry has no path, so score_parts
    // passes over it when it looks for a context weight.
    if (sub.targets.empty()) sub.targets.push_back(TargetPath{});

    // Flag factors go in as they come, one per matched flag, repeats included; add_once only stops
    // the later sources from repeating what is already listed.
    for (const FlagMatch& match : sub.flags) sub.risk_factors.push_back(match.risk_factor);
    const PatternMatches injection = match_injection_rules(command.text);
    for (const PatternMatch& match : injection) add_once(sub.risk_factors, match.risk_factor);
    pattern_weight = injection.max_weight();
    if (is_zsh) {
        const PatternMatches zsh = match_zsh_rules(command.text);
        for (const PatternMatch& match : zsh) add_once(sub.risk_factors, match.risk_factor);
        // The larger weight wins; injection and zsh weights are not added up.
        pattern_weight = std::max(pattern_weight, zsh.max_weight());
    }
    for (const ParseAnomaly& anomaly : anomalies) {
        switch (anomaly.kind) {
            case AnomalyKind::ControlCharacters:
            case AnomalyKind::UnicodeWhitespace: add_once(sub.risk_factors, RiskFactor::ShellInjection); break;
            case AnomalyKind::AnsiCQuoting: add_once(sub.risk_factors, RiskFactor::ObfuscatedCommand); break;
            case AnomalyKind::ParseError: break;
        }
    }
    return sub;
}

SubCommandResult analyze_command(const SimpleCommand& command, const AnalysisContext* context, bool is_zsh,
                                 std::span<const ParseAnomaly> anomalies) {
    std::uint8_t unused = 0;
    return analyze_command(command, context, is_zsh, anomalies, unused);
}

// Intent, scope, sensitivity and context each count only their highest value, while flag modifiers
// add up: two flags of 10 and 15 give 25.
ScoreParts score_parts(const SubCommandResult& sub, const AnalysisContext* context, std::uint8_t pattern_weight) {
    ScoreParts parts;
    for (const Intent intent : sub.intent) parts.intent = std::max<int>(parts.intent, intent_base_weight(intent));

    for (const TargetPath& target : sub.targets) {
        // The two maxima are independent and may come from different targets: one with scope
        // weight 40 and another with sensitivity weight 25 give 65 together.
        parts.scope = std::max<int>(parts.scope, weight_of(kScopeWeight, target.scope));
        parts.sensitivity = std::max<int>(parts.sensitivity, weight_of(kSensitivityWeight, target.sensitivity));
    }

    for (const FlagMatch& match : sub.flags) parts.flags += match.modifier;
    parts.reversibility = weight_of(kReversibilityWeight, sub.reversibility);

    const Intent first_intent = sub.intent.empty() ? Intent::Info : sub.intent.front();
    // Empty means that no target had a path. Starting from 0 instead would hide a best weight
    // below 0 and could not be told from a real 0.
    std::optional<int> best_context;
    for (const TargetPath& target : sub.targets) {
        if (!target.path) continue;
        const int points = path_context_weight(*target.path, first_intent, context);
        best_context = best_context ? std::max(*best_context, points) : points;
    }
    parts.context = best_context ? *best_context : (context == nullptr ? 5 : 0);

    parts.base = parts.intent + parts.scope + parts.sensitivity + parts.flags + parts.reversibility + parts.context;
    parts.patterns = pattern_weight;
    // Base 60 with patterns 40 gives 60 + 40 / 4 = 70; with patterns 20 it stays 60, because both
    // must reach 21 for the extra quarter.
    parts.raw = parts.base >= 21 && parts.patterns >= 21
                    ? std::max(parts.base, parts.patterns) + std::min(parts.base, parts.patterns) / 4
                    : std::max(parts.base, parts.patterns);
    // Clamping comes before the narrowing, since a value above 255 would wrap around in eight
    // bits: base 90 with patterns 60 gives raw 105 and score 100.
    parts.score = static_cast<std::uint8_t>(std::clamp(parts.raw, 0, 100));
    return parts;
}

// Works out the pattern weight from the stored command text as analyze_command does, taking the
// zsh setting from the context. The two must stay in step, or the parts shown would no longer add
// up to the stored score.
ScoreParts score_parts(const SubCommandResult& sub, const AnalysisContext* context) {
    std::uint8_t pattern_weight = match_injection_rules(sub.command).max_weight();
    if (context != nullptr && context->is_zsh)
        pattern_weight = std::max(pattern_weight, match_zsh_rules(sub.command).max_weight());
    return score_parts(sub, context, pattern_weight);
}

void score_command(SubCommandResult& sub, const AnalysisContext* context, std::uint8_t pattern_weight) {
    sub.score = score_parts(sub, context, pattern_weight).score;
}

// Uses the same splitter as TokenList. The views point into text, which must outlive the result.
std::vector<std::string_view> command_tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    find_token(text, [&tokens](std::string_view token) {
        tokens.push_back(token);
        return false;
    });
    return tokens;
}

// For a record whose pattern weight was not kept; it costs another run of the pattern rules.
void score_command(SubCommandResult& sub, const AnalysisContext* context) {
    sub.score = score_parts(sub, context).score;
}

}  // namespace quorvane
