// The zsh rules: module loading, direct file and socket access, code
// evaluation and code run from globs, recognised in the text of one command.
// Whether they apply at all (the shell is zsh) is the caller's decision.
#include <array>

#include "rules/rules.hpp"
#include "rules/text_scan.hpp"
#include "text/char_sets.hpp"
#include "text/utf8.hpp"

namespace quorvane {
namespace {

using text_scan::contains;
using text_scan::contains_any;

// Tests one command's text against a fixed table of zsh patterns and returns a match for each row
// that fits. Each row pairs fixed report data with a predicate over the whole text; the lambdas
// capture nothing, so they convert to plain function pointers and the table can be constexpr. Rows
// are independent of each other, and nothing is kept between calls.
struct ZshRule {
    std::string_view name;
    std::string_view description;
    std::uint8_t weight;
    RiskFactor risk_factor;
    bool (*applies)(std::string_view text) noexcept;
};

// equals_expansion: a word (split at Unicode White_Space) that starts with "=" and
// continues with an alphabetic character, such as "=python".
bool has_equals_word(std::string_view text) noexcept {
    // True at the start, so an "=" that opens the text counts as opening a word.
    bool word_start = true;
    return text::visit_chars(text, [&](const text::Decoded& c, std::size_t at) {
        if (text::is_white_space(c.code_point)) {
            word_start = true;
            return false;
        }
        // "=" is a single byte, so the next character starts at at + 1; the size test comes first
        // so that a trailing "=" decodes nothing. "ls =python" matches, while "x=python" does not,
        // because "x" has already cleared word_start, and "=1" fails the alphabetic test.
        if (word_start && c.code_point == '=' && at + 1 < text.size() &&
            text_scan::is_alphabetic(text::decode(text, at + 1).code_point)) {
            return true;
        }
        word_start = false;
        return false;
    });
}

// The declared size must equal the number of rows: a row too many does not compile, but a row too
// few leaves a last entry whose null applies would still be called. The contains tests are
// case-sensitive substring searches without word boundaries.
constexpr std::array<ZshRule, 15> kZshRules = {{
    {"zmodload", "Loading zsh modules (can enable dangerous builtins)", 55, RiskFactor::ZshModuleLoading,
     [](std::string_view t) noexcept { return contains(t, "zmodload"); }},
    {"zsh_system_module", "zsh/system module (sysopen, sysread, syswrite)", 60, RiskFactor::ZshModuleLoading,
     [](std::string_view t) noexcept { return contains(t, "zsh/system"); }},
    {"zsh_zpty_module", "zsh/zpty module (pseudo-terminal execution)", 55, RiskFactor::ZshModuleLoading,
     [](std::string_view t) noexcept { return contains_any(t, {"zsh/zpty", "zpty"}); }},
    {"zsh_net_tcp", "zsh TCP networking module", 55, RiskFactor::ZshModuleLoading,
     [](std::string_view t) noexcept { return contains_any(t, {"zsh/net/tcp", "ztcp"}); }},
    {"zsh_net_socket", "zsh socket networking module", 55, RiskFactor::ZshModuleLoading,
     [](std::string_view t) noexcept { return contains_any(t, {"zsh/net/socket", "zsocket"}); }},
    {"zsh_mapfile", "zsh/mapfile (invisible file I/O via array)", 45, RiskFactor::ZshModuleLoading,
     [](std::string_view t) noexcept { return contains_any(t, {"zsh/mapfile", "mapfile"}); }},
    {"zsh_files_module", "zsh/files builtins (file operations bypassing PATH)", 45, RiskFactor::ZshModuleLoading,
     [](std::string_view t) noexcept {
         // The zf_ names catch a call such as "zf_rm -r x" even when the text never mentions
         // zsh/files.
         return contains_any(t, {"zsh/files", "zf_rm", "zf_mv", "zf_chmod", "zf_chown", "zf_mkdir", "zf_rmdir",
                                 "zf_ln", "zf_chgrp"});
     }},
    {"emulate_eval", "emulate -c (eval equivalent in zsh)", 50, RiskFactor::CommandExecution,
     [](std::string_view t) noexcept { return contains(t, "emulate") && contains(t, "-c"); }},
    {"sysopen", "sysopen (direct file descriptor access)", 50, RiskFactor::ZshModuleLoading,
     [](std::string_view t) noexcept { return contains(t, "sysopen"); }},
    {"sysread_syswrite", "sysread/syswrite/sysseek (raw I/O)", 50, RiskFactor::ZshModuleLoading,
     [](std::string_view t) noexcept { return contains_any(t, {"sysread", "syswrite", "sysseek"}); }},
    {"glob_qualifier_exec", "Zsh glob qualifier with code execution", 55, RiskFactor::ZshGlobExecution,
     [](std::string_view t) noexcept { return contains_any(t, {"(e:", "(+"}); }},
    {"equals_expansion", "Zsh equals expansion (=cmd \u2192 /path/to/cmd)", 40, RiskFactor::ZshGlobExecution,
     has_equals_word},
    {"always_block", "Zsh always block (try/always construct)", 30, RiskFactor::ShellInjection,
     [](std::string_view t) noexcept { return contains(t, "always"); }},
    {"precommand_noglob", "Zsh noglob precommand modifier", 20, RiskFactor::ShellInjection,
     [](std::string_view t) noexcept { return t.starts_with("noglob ") || contains(t, " noglob "); }},
    {"zsh_autoload", "Zsh autoload -U (loading functions)", 25, RiskFactor::ZshModuleLoading,
     [](std::string_view t) noexcept { return contains(t, "autoload") && contains(t, "-U"); }},
}};

// A rule adds at most one match, so this bound keeps push_back within capacity even if every rule
// applies.
static_assert(kZshRules.size() <= PatternMatches::kCapacity);

}  // namespace

PatternMatches match_zsh_rules(std::string_view text) {
    PatternMatches matches;
    for (const ZshRule& rule : kZshRules) {
        // There is no stop at the first hit: "zmodload zsh/system; sysopen" gives three matches,
        // weighing 55, 60 and 50, in table order.
        if (rule.applies(text)) matches.push_back({rule.name, rule.description, rule.weight, rule.risk_factor});
    }
    return matches;
}

}  // namespace quorvane
