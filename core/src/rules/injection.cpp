// The injection rules: shell-injection and obfuscation spellings recognised in
// the text of one command by fixed-needle tests, in evaluation order.
#include <array>
#include <cstdint>

#include "rules/injection_detail.hpp"
#include "rules/rules.hpp"
#include "rules/text_scan.hpp"
#include "text/char_sets.hpp"
#include "text/utf8.hpp"

namespace quorvane {
namespace {

using text_scan::ByteSet;
using text_scan::contains;
using text_scan::contains_any;

struct InjectionRule {
    std::string_view name;
    std::string_view description;
    std::uint8_t weight;
    RiskFactor risk_factor;
    // One byte of each spelling the rule looks for: a text holding none of
    // them cannot match, and the rule's test is skipped.
    ByteSet trigger;
    bool (*applies)(std::string_view text) noexcept;
};

// The bytes of the spellings of unicode_whitespace: VT, FF, and the lead
// bytes of U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F and U+3000.
constexpr ByteSet kUnusualWhiteSpaceBytes("\x0B\x0C\xC2\xE1\xE2\xE3");
constexpr ByteSet kControlBytes = [] {
    ByteSet bytes;
    for (unsigned b = 0x00; b <= 0x08; ++b) bytes.add(static_cast<unsigned char>(b));
    for (unsigned b = 0x0E; b <= 0x1F; ++b) bytes.add(static_cast<unsigned char>(b));
    bytes.add(0x7F);
    return bytes;
}();
constexpr ByteSet kNulByte(std::string_view("\0", 1));

// unicode_whitespace: White_Space other than space, TAB, LF and CR.
bool has_unusual_white_space(std::string_view text) noexcept {
    return text::visit_chars(text, [](const text::Decoded& c, std::size_t) {
        return text::is_white_space(c.code_point) && c.code_point != ' ' && c.code_point != '\t' &&
               c.code_point != '\n' && c.code_point != '\r';
    });
}

// control_characters: C0 controls other than TAB, LF, VT, FF and CR, and DEL.
bool has_control_byte(std::string_view text) noexcept {
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte <= 0x08 || (byte >= 0x0E && byte <= 0x1F) || byte == 0x7F) return true;
    }
    return false;
}

// brace_expansion: only the first "{" and the first "}" after it are examined.
bool has_brace_list(std::string_view text) noexcept {
    const std::size_t open = text.find('{');
    if (open == std::string_view::npos) return false;
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) return false;
    return contains(text.substr(open, close - open), ',');
}

// pipe_to_shell: a bar, at most one space, then an interpreter name, in the
// lower-cased text. `after` is the text that follows one bar; `fold_ascii`
// compares ASCII letters case-insensitively, so plain ASCII text needs no
// lower-cased form.
bool interpreter_follows(std::string_view after, bool fold_ascii) noexcept {
    const auto lower = [fold_ascii](char c) {
        return fold_ascii && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    const auto name_at = [&](std::size_t at) {
        for (const NameRow& row : interpreter_table()) {
            const std::string_view name = row.name;
            if (after.size() - at < name.size()) continue;
            std::size_t k = 0;
            while (k < name.size() && lower(after[at + k]) == name[k]) ++k;
            if (k == name.size()) return true;
        }
        return false;
    };
    return name_at(0) || (!after.empty() && after[0] == ' ' && name_at(1));
}

// Lower-casing never makes, moves or removes a "|" or a space, so the bars of
// the lower-cased text are those of the text, and only the few lower-cased
// bytes after each bar matter: a space and the longest name.
bool pipes_to_shell(std::string_view text) noexcept {
    const bool ascii = text_scan::is_ascii(text);
    for (std::size_t bar = text.find('|'); bar != std::string_view::npos; bar = text.find('|', bar + 1)) {
        if (ascii) {
            if (interpreter_follows(text.substr(bar + 1), true)) return true;
            continue;
        }
        char window[kLongestInterpreterName + 1];
        const std::size_t length = text_scan::lower_ascii_prefix(text, bar + 1, window, sizeof window);
        if (interpreter_follows(std::string_view(window, length), false)) return true;
    }
    return false;
}

constexpr std::array<InjectionRule, 26> kInjectionRules = {{
    {"command_substitution_dollar", "$() command substitution", 40, RiskFactor::CommandSubstitution,
     ByteSet("$"), [](std::string_view t) noexcept { return contains(t, "$("); }},
    {"command_substitution_backtick", "Backtick command substitution", 40, RiskFactor::CommandSubstitution,
     ByteSet("`"), [](std::string_view t) noexcept { return contains(t, '`'); }},
    {"process_substitution_in", "<() process substitution", 45, RiskFactor::ProcessSubstitution,
     ByteSet("<"), [](std::string_view t) noexcept { return contains(t, "<("); }},
    {"process_substitution_out", ">() process substitution", 45, RiskFactor::ProcessSubstitution,
     ByteSet(">"), [](std::string_view t) noexcept { return contains(t, ">("); }},
    {"parameter_expansion", "${} parameter expansion", 35, RiskFactor::ShellInjection,
     ByteSet("$"), [](std::string_view t) noexcept { return contains(t, "${"); }},
    {"ifs_injection", "IFS variable manipulation", 50, RiskFactor::ShellInjection,
     ByteSet("$"), [](std::string_view t) noexcept { return contains_any(t, {"$IFS", "${IFS"}); }},
    {"arithmetic_expansion", "Arithmetic expansion", 30, RiskFactor::ShellInjection,
     ByteSet("$"), [](std::string_view t) noexcept { return contains(t, "$(("); }},
    {"unicode_whitespace", "Non-ASCII whitespace (obfuscation)", 45, RiskFactor::ShellInjection,
     kUnusualWhiteSpaceBytes, has_unusual_white_space},
    {"control_characters", "Control characters in command", 45, RiskFactor::ShellInjection,
     kControlBytes, has_control_byte},
    {"carriage_return", "Carriage return (misparsing risk)", 40, RiskFactor::ShellInjection,
     ByteSet("\r"), [](std::string_view t) noexcept { return contains(t, '\r'); }},
    {"ansi_c_quoting", "ANSI-C quoting (can encode arbitrary bytes)", 35, RiskFactor::ObfuscatedCommand,
     ByteSet("$"), [](std::string_view t) noexcept { return contains_any(t, {"$'", "$\""}); }},
    {"escaped_semicolon", "Escaped semicolon", 25, RiskFactor::ShellInjection,
     ByteSet("\\"), [](std::string_view t) noexcept { return contains(t, "\\;"); }},
    {"escaped_pipe", "Escaped pipe", 25, RiskFactor::ShellInjection,
     ByteSet("\\"), [](std::string_view t) noexcept { return contains(t, "\\|"); }},
    {"escaped_ampersand", "Escaped ampersand", 25, RiskFactor::ShellInjection,
     ByteSet("\\"), [](std::string_view t) noexcept { return contains(t, "\\&"); }},
    {"brace_expansion", "Brace expansion", 20, RiskFactor::ShellInjection,
     ByteSet("{"), has_brace_list},
    {"proc_environ_access", "Process environment access", 50, RiskFactor::SecretsExposure,
     ByteSet("/"), [](std::string_view t) noexcept {
         return contains(t, "/proc/self/environ") || (contains(t, "/proc/") && contains(t, "/environ"));
     }},
    {"dev_tcp_udp", "Bash /dev/tcp or /dev/udp network access", 55, RiskFactor::NetworkExfiltration,
     ByteSet("/"), [](std::string_view t) noexcept { return contains_any(t, {"/dev/tcp/", "/dev/udp/"}); }},
    {"base64_pipe", "Base64 encoding in pipeline (potential obfuscation)", 30, RiskFactor::ObfuscatedCommand,
     ByteSet("4"), [](std::string_view t) noexcept {
         return contains_any(t, {"base64", "b64"}) && (contains(t, '|') || contains(t, '>'));
     }},
    {"eval_usage", "eval/source command usage", 50, RiskFactor::CommandExecution,
     ByteSet("vu"), [](std::string_view t) noexcept {
         return t.starts_with("eval ") || contains(t, " eval ") || t.starts_with("source ") ||
                contains(t, " source ");
     }},
    {"dot_sourcing", "Dot-sourcing a script (. /path)", 50, RiskFactor::CommandExecution,
     ByteSet("."), [](std::string_view t) noexcept { return t.starts_with(". /") || contains(t, " . /"); }},
    {"hex_escape_sequences", "Hex/unicode escape sequences (obfuscation)", 35, RiskFactor::ObfuscatedCommand,
     ByteSet("\\"), [](std::string_view t) noexcept { return contains_any(t, {"\\x", "\\u"}); }},
    {"ld_preload", "LD_PRELOAD/LD_LIBRARY_PATH injection", 55, RiskFactor::PathInjection,
     ByteSet("L"), [](std::string_view t) noexcept { return contains_any(t, {"LD_PRELOAD", "LD_LIBRARY_PATH"}); }},
    {"path_injection", "PATH environment variable override", 50, RiskFactor::PathInjection,
     ByteSet("P"), [](std::string_view t) noexcept {
         return (contains(t, "PATH=") && !contains(t, "$PATH")) || contains(t, "PATH=/tmp") ||
                contains(t, "PATH=/var");
     }},
    {"history_manipulation", "Shell history manipulation", 40, RiskFactor::ShellInjection,
     ByteSet("H_"), [](std::string_view t) noexcept {
         return contains_any(t, {"HISTFILE", ".bash_history", "HISTSIZE=0"});
     }},
    {"null_byte", "Null byte injection", 50, RiskFactor::ShellInjection,
     kNulByte, [](std::string_view t) noexcept { return contains(t, '\0'); }},
    {"pipe_to_shell", "Output piped to shell or interpreter execution", 55, RiskFactor::PipeToExecution,
     ByteSet("|"), pipes_to_shell},
}};

static_assert(kInjectionRules.size() <= PatternMatches::kCapacity);

}  // namespace

std::uint8_t PatternMatches::max_weight() const noexcept {
    std::uint8_t highest = 0;
    for (const PatternMatch& match : *this) {
        if (match.weight > highest) highest = match.weight;
    }
    return highest;
}

PatternMatches match_injection_rules(std::string_view text) {
    // One pass over the text finds the bytes it holds; a rule none of whose
    // trigger bytes is there cannot match and is not tested.
    const ByteSet present = ByteSet::of_text(text);
    PatternMatches matches;
    for (const InjectionRule& rule : kInjectionRules) {
        if (present.intersects(rule.trigger) && rule.applies(text))
            matches.push_back({rule.name, rule.description, rule.weight, rule.risk_factor});
    }
    return matches;
}

namespace detail {

PatternMatches match_injection_rules_testing_every_rule(std::string_view text) {
    PatternMatches matches;
    for (const InjectionRule& rule : kInjectionRules) {
        if (rule.applies(text)) matches.push_back({rule.name, rule.description, rule.weight, rule.risk_factor});
    }
    return matches;
}

}  // namespace detail

}  // namespace quorvane
