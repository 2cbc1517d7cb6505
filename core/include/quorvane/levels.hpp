// The score boundaries of the levels and quick decisions. Scores run from 0
// to kMaxScore; each boundary is the highest score of its range:
//
//   score      level       quick decision
//   0..20      safe        safe
//   21..50     caution     risky
//   51..80     danger      risky
//   81..100    critical    blocked
//
// The decision layer's defaults and the agent hook count by the same
// boundaries.
#pragma once

#include <cstdint>

#include "quorvane/model.hpp"

namespace quorvane {

inline constexpr std::uint8_t kMaxScore = 100;
inline constexpr std::uint8_t kSafeUpTo = 20;
inline constexpr std::uint8_t kCautionUpTo = 50;
inline constexpr std::uint8_t kDangerUpTo = 80;  // also the highest "risky" score
inline constexpr std::uint8_t kCriticalFrom = kDangerUpTo + 1;  // "critical" and "blocked"
// A threshold that no score reaches: "deny from" this denies nothing.
inline constexpr int kBeyondMaxScore = kMaxScore + 1;

RiskLevel risk_level_for(std::uint8_t score) noexcept;
QuickDecision quick_decision_for(std::uint8_t score) noexcept;

}  // namespace quorvane
