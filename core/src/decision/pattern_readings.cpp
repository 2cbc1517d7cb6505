// The analysis's injection patterns read against the words bash will see:
// a hit stands only where the construct it names is really there (an
// escaped separator is data, a brace list inside quotes expands nothing).
#include <algorithm>

#include "decision/decider.hpp"
#include "decision/paths.hpp"

namespace quorvane::decision {
namespace {

// Whether `raw` (a word as written) holds $' or $" outside quotes, where
// bash decodes it. Inside double quotes only a substitution could hold one.
bool unquoted_ansi_c(std::string_view raw) noexcept {
    bool in_double = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\\') {
            ++i;
        } else if (in_double) {
            if (c == '"') in_double = false;
            else if ((c == '$' && i + 1 < raw.size() && raw[i + 1] == '(') || c == '`')
                return raw.substr(i).find("$'") != std::string_view::npos || raw.substr(i).find("$\"") != std::string_view::npos;
        } else if (c == '\'') {
            const std::size_t end = raw.find('\'', i + 1);
            if (end == std::string_view::npos) return false;
            i = end;
        } else if (c == '"') {
            in_double = true;
        } else if (c == '$' && i + 1 < raw.size() && (raw[i + 1] == '\'' || raw[i + 1] == '"')) {
            return true;
        }
    }
    return false;
}

// The words of a command as written: its name, its arguments and the
// targets of its redirections (not a heredoc's body, where nothing is decoded).
template <typename Each>
bool any_written_word(const SimpleCommand& simple, Each each) {
    if (simple.executable && each(*simple.executable)) return true;
    for (const Argument& argument : simple.arguments)
        if (each(argument.text)) return true;
    for (const Redirection& redirection : simple.redirections) {
        const std::string_view target = redirection.target;
        if (target.starts_with("<<") && !target.starts_with("<<<")) continue;
        if (each(target)) return true;
    }
    return false;
}

// Whatever stands before the command's name: assignments or redirections.
bool has_prefix(const SimpleCommand& simple) noexcept {
    return simple.executable && simple.executable->data() > simple.text.data();
}

constexpr std::string_view kEncoders[] = {"base64", "base32", "basenc", "b64", "openssl", "uudecode", "xxd"};

}  // namespace

bool pattern_construct_present(std::string_view pattern, const SimpleCommand& simple, std::string_view base) {
    // An escape only ever takes a separator's meaning away; code that is
    // parsed again (eval, sh -c, find -exec) is decided as nested code.
    if (pattern == "escaped_semicolon" || pattern == "escaped_pipe" || pattern == "escaped_ampersand") return false;
    if (pattern == "brace_expansion")
        return any_written_word(simple, [](std::string_view raw) { return brace_alternatives(raw) > 1; });
    if (pattern == "ansi_c_quoting") return any_written_word(simple, unquoted_ansi_c);
    if (pattern == "dot_sourcing") return base == "." || base == "source";
    if (pattern == "eval_usage") return base == "eval" || base == "source" || base == ".";
    if (pattern == "base64_pipe") return contains(kEncoders, base);
    // A variable set for the command (in front of it, or through env or
    // sudo), which the assignment guards judge.
    if (pattern == "path_injection") return has_prefix(simple) || base == "env" || base == "sudo";
    return true;
}

}  // namespace quorvane::decision
