// Classification and score of one simple command.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quorvane/context.hpp"
#include "quorvane/model.hpp"
#include "quorvane/parser.hpp"
#include "quorvane/rules.hpp"

namespace quorvane {

// The record with score 0: intent, targets, flags, risk factors,
// reversibility and capabilities.
SubCommandResult analyze_command(const SimpleCommand& command, const AnalysisContext* context,
                                 bool is_zsh, std::span<const ParseAnomaly> anomalies);

// The parts a sub-command's score is made of. The six additive parts sum to
// `base`; the pattern weight (the best injection or zsh rule weight) joins
// it in `raw` (the larger of the two, plus a quarter of the smaller when both
// are above 20), and `score` is `raw` clamped to 0..100.
struct ScoreParts {
    int intent = 0;
    int scope = 0;
    int sensitivity = 0;
    int flags = 0;
    int reversibility = 0;
    int context = 0;
    int patterns = 0;
    int base = 0;
    int raw = 0;
    std::uint8_t score = 0;
    bool operator==(const ScoreParts&) const = default;
};

// The parts of the score score_command gives the record; score_command
// stores their `score`.
ScoreParts score_parts(const SubCommandResult& sub, const AnalysisContext* context);
ScoreParts score_parts(const SubCommandResult& sub, const AnalysisContext* context, std::uint8_t pattern_weight);

// Sets sub.score from its intent, targets, flags, reversibility, context and
// the pattern rules (zsh rules only when the context says zsh).
void score_command(SubCommandResult& sub, const AnalysisContext* context);

// The same two steps with the pattern rules run only once: analyze_command
// reports the best pattern weight it met (zsh rules counted when is_zsh), and
// score_command takes that weight instead of matching the text again.
SubCommandResult analyze_command(const SimpleCommand& command, const AnalysisContext* context,
                                 bool is_zsh, std::span<const ParseAnomaly> anomalies,
                                 std::uint8_t& pattern_weight);
void score_command(SubCommandResult& sub, const AnalysisContext* context, std::uint8_t pattern_weight);

// The tokens of a command text: the non-empty pieces between runs of Unicode
// white space, quotes and all kept. Dangerous flags are matched against them.
std::vector<std::string_view> command_tokens(std::string_view text);

// Whether every word of the flag occurs among the white-space separated
// tokens of text, as a whole token or as the start of a "word=..." token.
bool dangerous_flag_matches(std::string_view text, const DangerousFlag& flag);

// Whether a command argument names a path: it does not start with "-" and
// starts with ".", "/" or "~", holds a "/", or is exactly "*".
bool is_path_candidate(std::string_view argument) noexcept;

}  // namespace quorvane
