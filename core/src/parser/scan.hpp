// UTF-8 checks and the scans of the raw command string that record
// suspicious characters and spellings before it is parsed.
#pragma once

#include <string_view>
#include <vector>

#include "parser/parser.hpp"

namespace quorvane::parser {

// True when the bytes are well-formed UTF-8 (no overlong forms, no encoded
// surrogates, nothing above U+10FFFF, no truncated sequence).
bool is_valid_utf8(std::string_view text) noexcept;

// Appends, in this order and each at most once: ControlCharacters,
// UnicodeWhitespace, AnsiCQuoting.
void scan_input(std::string_view source, std::vector<ParseAnomaly>& anomalies);

}  // namespace quorvane::parser
