// The scans of the raw command string that record suspicious characters and
// spellings before it is parsed.
#pragma once

#include <string_view>
#include <vector>

#include "parser/parser.hpp"

namespace quorvane::parser {

// Appends, in this order and each at most once: ControlCharacters,
// UnicodeWhitespace, AnsiCQuoting.
void scan_input(std::string_view source, std::vector<ParseAnomaly>& anomalies);

}  // namespace quorvane::parser
