// What the score of one sub-command is made of, for showing how it came about.
#pragma once

#include <cstdint>

#include "quorvane/context.hpp"
#include "quorvane/model.hpp"

namespace quorvane {

// The six additive parts sum to `base`; the pattern weight (the best
// injection or zsh rule weight) joins it in `raw` (the larger of the two,
// plus a quarter of the smaller when both are above 20), and `score` is `raw`
// clamped to 0..100.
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

// The parts of the score the per-command analysis gives the record (it
// stores their `score`), with the pattern rules matched again or with the
// pattern weight given.
ScoreParts score_parts(const SubCommandResult& sub, const AnalysisContext* context);
ScoreParts score_parts(const SubCommandResult& sub, const AnalysisContext* context, std::uint8_t pattern_weight);

}  // namespace quorvane
