// Classification and score of one simple command (the parts of the score
// are in quorvane/score_parts.hpp).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "parser/parser.hpp"
#include "quorvane/context.hpp"
#include "quorvane/model.hpp"
#include "quorvane/score_parts.hpp"
#include "rules/rules.hpp"

namespace quorvane {

// The record with score 0: intent, targets, flags, risk factors,
// reversibility and capabilities.
SubCommandResult analyze_command(const SimpleCommand& command, const AnalysisContext* context,
                                 bool is_zsh, std::span<const ParseAnomaly> anomalies);

// Sets sub.score (the `score` of score_parts) from its intent, targets,
// flags, reversibility, context and the pattern rules (zsh rules only when
// the context says zsh).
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
