// The injection rules without the byte prefilter that lets a text skip the
// rules it cannot match: the reference that the prefilter must agree with.
#pragma once

#include <string_view>

#include "rules/rules.hpp"

namespace quorvane::detail {

PatternMatches match_injection_rules_testing_every_rule(std::string_view text);

}  // namespace quorvane::detail
