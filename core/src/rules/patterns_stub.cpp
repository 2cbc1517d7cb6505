// Placeholder until the pattern rules land: no matches.
#include "quorvane/rules.hpp"

namespace quorvane {

std::uint8_t PatternMatches::max_weight() const noexcept { return 0; }
PatternMatches match_injection_rules(std::string_view) { return {}; }
PatternMatches match_zsh_rules(std::string_view) { return {}; }

}  // namespace quorvane
