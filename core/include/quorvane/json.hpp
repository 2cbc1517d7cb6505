// The JSON text of analyses: compact, keys in the result model's order.
#pragma once

#include <span>
#include <string>

#include "quorvane/model.hpp"

namespace quorvane {

std::string result_to_json(const AnalysisResult& result);
std::string results_to_json(std::span<const AnalysisResult> results);

// Appends a JSON string literal: quote and backslash escaped, U+0000..U+001F
// as \b \t \n \f \r or \u00xx (lower-case hex), everything else as is.
void append_json_string(std::string& out, std::string_view text);

}  // namespace quorvane
