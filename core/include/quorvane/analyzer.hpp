// Classification and score of one simple command.
#pragma once

#include <span>

#include "quorvane/context.hpp"
#include "quorvane/model.hpp"
#include "quorvane/parser.hpp"

namespace quorvane {

// The record with score 0: intent, targets, flags, risk factors,
// reversibility and capabilities.
SubCommandResult analyze_command(const SimpleCommand& command, const AnalysisContext* context,
                                 bool is_zsh, std::span<const ParseAnomaly> anomalies);

// Sets sub.score from its intent, targets, flags, reversibility, context and
// the pattern rules (zsh rules only when the context says zsh).
void score_command(SubCommandResult& sub, const AnalysisContext* context);

}  // namespace quorvane
