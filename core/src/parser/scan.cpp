/*
 * Runs three independent checks over the same raw string, each reduced to yes or no, so an
 * appended anomaly carries neither position nor count.
 */
#include "parser/scan.hpp"

#include "text/char_sets.hpp"
#include "text/utf8.hpp"

namespace quorvane::parser {
namespace {

bool is_control_byte(unsigned char byte) noexcept {
    // Tab (0x09), line feed (0x0A) and carriage return (0x0D) are left out, so multi-line input is
    // not flagged; bytes from 0x80 up do not match either.
    return byte <= 0x08 || byte == 0x0B || byte == 0x0C || (byte >= 0x0E && byte <= 0x1F) || byte == 0x7F;
}

bool has_control_character(std::string_view source) noexcept {
    for (const char c : source)
        if (is_control_byte(static_cast<unsigned char>(c))) return true;
    return false;
}

// Any character outside ASCII with the White_Space property; ill-formed
// bytes are passed over.
bool has_unicode_whitespace(std::string_view source) noexcept {
    return text::visit_non_ascii(source,
                                 [](const text::Decoded& c, std::size_t) { return text::is_white_space(c.code_point); });
}

}  // namespace

void scan_input(std::string_view source, std::vector<ParseAnomaly>& anomalies) {
    if (has_control_character(source)) anomalies.push_back({AnomalyKind::ControlCharacters, {}});
    if (has_unicode_whitespace(source)) anomalies.push_back({AnomalyKind::UnicodeWhitespace, {}});
    // A plain substring search without quote tracking: echo "$'" matches too.
    if (source.find("$'") != std::string_view::npos) anomalies.push_back({AnomalyKind::AnsiCQuoting, {}});
}

}  // namespace quorvane::parser
