// Words as the shell sees them, and what sed scripts and awk programs do.
#include "decision/decision_detail.hpp"

namespace quorvane::decision {

namespace {

// Whether the "$" at raw[i] starts an expansion: a name, a digit, a special
// parameter, ${, $(, $[ (and, outside double quotes, $'...' and $"...", which
// are not decoded here); any other "$" is a literal character.
bool expands_at(std::string_view raw, std::size_t i, bool in_double) noexcept {
    // A "$" at the very end of the word has nothing to expand, and returning here keeps raw[i + 1]
    // in range.
    if (i + 1 >= raw.size()) return false;
    const char n = raw[i + 1];
    if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z') || (n >= '0' && n <= '9') || n == '_') return true;
    if (std::string_view("{([@*#?$!-").find(n) != std::string_view::npos) return true;
    // Inside double quotes a "$" before a quote is literal: in "cost$" the next quote only closes
    // the string.
    return !in_double && (n == '\'' || n == '"');
}

}  // namespace

// Walks the word once, removing quotes while recording what the shell would still do to it. An
// expansion stays in the text as written and sets dynamic; outside double quotes it sets splits
// too. For "a b"$x the text is a b$x, with dynamic and splits both set.
Unquoted unquote(std::string_view raw) {
    Unquoted out;
    out.text.reserve(raw.size());
    std::size_t i = 0;
    const std::size_t n = raw.size();
    while (i < n) {
        const char c = raw[i];
        if (c == '\'') {
            const std::size_t end = raw.find('\'', i + 1);
            // An unclosed single quote takes the rest of the word; stop equals n only in that
            // case, since a found quote lies before n.
            const std::size_t stop = end == std::string_view::npos ? n : end;
            out.text.append(raw.substr(i + 1, stop - i - 1));
            i = stop == n ? n : stop + 1;
        } else if (c == '"') {
            ++i;
            while (i < n && raw[i] != '"') {
                if (raw[i] == '\\' && i + 1 < n) {
                    const char next = raw[i + 1];
                    // In double quotes a backslash escapes just these four and a newline; before
                    // any other character it stays in the text. An escaped "$" is stored here and
                    // skips the dynamic test below.
                    if (next == '$' || next == '`' || next == '"' || next == '\\') {
                        out.text.push_back(next);
                        i += 2;
                        continue;
                    }
                    if (next == '\n') {
                        i += 2;
                        continue;
                    }
                }
                if ((raw[i] == '$' && expands_at(raw, i, true)) || raw[i] == '`') out.dynamic = true;
                out.text.push_back(raw[i++]);
            }
            if (i < n) ++i;
        } else if (c == '\\') {
            // The escaped character is stored without the tests below, so \* does not set glob. An
            // escaped newline vanishes, and a lone backslash at the end adds nothing; i may then
            // pass n, which ends the loop.
            if (i + 1 < n && raw[i + 1] != '\n') out.text.push_back(raw[i + 1]);
            i += 2;
        } else {
            // $'...' is decoded by the shell in ways not followed here.
            if ((c == '$' && expands_at(raw, i, false)) || c == '`') out.dynamic = out.splits = true;
            if (c == '*' || c == '?' || c == '[') out.glob = true;
            out.text.push_back(c);
            ++i;
        }
    }
    return out;
}

// True for a word like "--format=$(date)": the "=" at 8 comes before the first "$" at 9, so the
// option's name is known and only its value is open. An unquoted expansion could split into
// further words, hence the test on splits.
bool expands_in_value_only(const Unquoted& word) noexcept {
    const std::size_t equals = word.text.find('=');
    if (!word.dynamic || word.splits || !word.text.starts_with('-') || equals == std::string::npos ||
        word.text.find_first_of("$`") < equals)
        return false;
    // Only command substitutions, decided as nested code: a variable's value
    // ("$AWS_SECRET_ACCESS_KEY" as a format) would print unseen.
    for (std::size_t at = word.text.find('$', equals); at != std::string::npos; at = word.text.find('$', at + 1))
        if (word.text.compare(at, 2, "$(") != 0 || word.text.compare(at, 3, "$((") == 0) return false;
    // Backquotes after the "=" get here as well, being command substitutions themselves.
    return true;
}

// Joins pieces of one shell word that were parsed apart, such as a quoted part directly after a
// bare one. Two pieces belong together when one ends at the address where the next begins, so the
// views must all point into the same command text. Gives nullopt when nothing touches.
std::optional<SimpleCommand> joined_words(const SimpleCommand& simple) {
    const auto touch = [](std::string_view a, std::string_view b) { return a.data() + a.size() == b.data(); };
    bool split = simple.executable && !simple.arguments.empty() && touch(*simple.executable, simple.arguments[0].text);
    for (std::size_t k = 1; k < simple.arguments.size() && !split; ++k)
        split = touch(simple.arguments[k - 1].text, simple.arguments[k].text);
    if (!split) return std::nullopt;
    // Copying first keeps the other fields; only the executable and the arguments are rebuilt.
    SimpleCommand out = simple;
    out.arguments.clear();
    std::size_t k = 0;
    if (out.executable) {
        // The executable grows with each piece, so the next test runs from its new end and a chain
        // of touching pieces is taken in whole.
        while (k < simple.arguments.size() && touch(*out.executable, simple.arguments[k].text))
            out.executable = std::string_view(out.executable->data(), out.executable->size() + simple.arguments[k++].text.size());
    }
    for (; k < simple.arguments.size(); ++k) {
        const std::string_view text = simple.arguments[k].text;
        if (!out.arguments.empty() && touch(out.arguments.back().text, text))
            out.arguments.back().text = std::string_view(out.arguments.back().text.data(), out.arguments.back().text.size() + text.size());
        else
            out.arguments.push_back(Argument{text});
    }
    return out;
}

namespace {

// A sed script read command by command.
class SedReader {
public:
    explicit SedReader(std::string_view script) : s_(script) {}

    // Reads address, optional second address, "!" and command in a loop, gathering facts until the
    // script ends. Each step consumes its own text through the shared i_, so their order is the
    // grammar. "1,5p" leaves prints_only set; "s/a/b/w out" clears it and sets writes. An empty
    // script counts as parsed and printing only.
    SedFacts read() {
        SedFacts facts;
        facts.prints_only = true;
        for (;;) {
            skip_separators();
            if (at_end()) break;
            if (!address()) return fail(facts);
            skip_blanks();
            if (peek() == ',') {
                ++i_;
                skip_blanks();
                // The forms "addr,+N" and "addr,~N" need a number, as in "2,+3p".
                if (peek() == '+' || peek() == '~') {
                    ++i_;
                    if (!digits()) return fail(facts);
                } else if (!address()) {
                    return fail(facts);
                }
            }
            skip_blanks();
            while (peek() == '!') {
                ++i_;
                skip_blanks();
            }
            // An address with no command after it, such as "5", is malformed.
            if (at_end()) return fail(facts);
            const char command = s_[i_++];
            switch (command) {
            case 'p': case '=': case 'l':
                // The line length after "l" is optional, so the result of digits() is ignored.
                if (command == 'l') digits();
                break;
            // Braces are read as commands of their own, so the commands within a block pass
            // through this same loop and add to the same facts.
            case '{': case '}': case 'd': case 'D': case 'n': case 'N': case 'g': case 'G': case 'h': case 'H':
            case 'x': case 'z': case 'F': case 'P':
                facts.prints_only = false;
                break;
            case 'q': case 'Q': case 'L':
                facts.prints_only = false;
                skip_blanks();
                digits();
                break;
            case ':': case 'b': case 't': case 'T': case 'a': case 'i': case 'c': case 'r': case 'R':
                facts.prints_only = false;
                to_end_of_line();
                break;
            case 'w': case 'W':
                facts.prints_only = false;
                facts.writes = true;
                to_end_of_line();
                break;
            case 'e':
                facts.prints_only = false;
                facts.runs = true;
                to_end_of_line();
                break;
            case 's': case 'y': {
                facts.prints_only = false;
                if (at_end()) return fail(facts);
                const char delimiter = s_[i_++];
                if (delimiter == '\\' || delimiter == '\n') return fail(facts);
                // The first call consumes the pattern and the second the replacement, each with
                // its closing delimiter. In "s/a\/b/c/" the first stops after a\/b.
                if (!delimited(delimiter) || !delimited(delimiter)) return fail(facts);
                if (command == 'y') break;
                while (!at_end() && peek() != ';' && peek() != '\n' && peek() != '}') {
                    const char flag = s_[i_++];
                    if (flag == 'e') facts.runs = true;
                    if (flag == 'w') {
                        facts.writes = true;
                        // The file name runs to the end of the line, so letters in it are not
                        // taken for flags; an "e" in "w notes" must not set runs.
                        to_end_of_line();
                    }
                }
                break;
            }
            // An unknown command has unknown arguments, so reading on could mistake them for
            // commands.
            default: return fail(facts);
            }
        }
        facts.parsed = true;
        return facts;
    }

private:
    // Works on a copy; runs and writes found before the failure stay set.
    static SedFacts fail(SedFacts facts) {
        facts.parsed = false;
        facts.prints_only = false;
        return facts;
    }
    bool at_end() const { return i_ >= s_.size(); }
    // The '\0' at the end matches none of the characters the callers look for, so their loops stop
    // without a bounds check.
    char peek() const { return at_end() ? '\0' : s_[i_]; }
    void skip_blanks() {
        while (peek() == ' ' || peek() == '\t') ++i_;
    }
    void skip_separators() {
        while (peek() == ' ' || peek() == '\t' || peek() == ';' || peek() == '\n') ++i_;
    }
    void to_end_of_line() {
        while (!at_end() && s_[i_] != '\n') ++i_;
    }
    bool digits() {
        const std::size_t start = i_;
        while (peek() >= '0' && peek() <= '9') ++i_;
        return i_ > start;
    }
    // Text up to the unescaped delimiter, which is consumed.
    bool delimited(char delimiter) {
        while (!at_end()) {
            const char c = s_[i_++];
            // The character after a backslash is skipped unseen, so an escaped delimiter does not
            // end the text.
            if (c == '\\') {
                if (at_end()) return false;
                ++i_;
            } else if (c == delimiter) {
                return true;
            } else if (c == '\n') {
                return false;
            }
        }
        return false;
    }
    // An optional address: a line number (with ~step), $, /regex/ or \cregexc
    // with I or M after it. False only on a malformed one.
    bool address() {
        if (digits()) {
            if (peek() == '~') {
                ++i_;
                return digits();
            }
            return true;
        }
        if (peek() == '$') {
            ++i_;
            return true;
        }
        char delimiter = '\0';
        if (peek() == '/') {
            delimiter = '/';
            ++i_;
        } else if (peek() == '\\') {
            ++i_;
            if (at_end()) return false;
            delimiter = s_[i_++];
        } else {
            // No address is valid too: nothing is consumed, and the command applies to every line.
            return true;
        }
        if (!delimited(delimiter)) return false;
        while (peek() == 'I' || peek() == 'M') ++i_;
        return true;
    }

    // A view, not a copy: the script must outlive the reader.
    std::string_view s_;
    // The next character to read; it only moves forward, so a reader serves for one read().
    std::size_t i_ = 0;
};

bool is_word_char(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

SedFacts sed_script_facts(std::string_view script) { return SedReader(script).read(); }

// awk's grammar as far as reaching out goes: ">", ">>", "|" and "|&" are
// redirections only in a print or printf statement outside its parentheses;
// elsewhere ">" compares and "||" is a logical or. Strings, regular
// expressions and comments are skipped; a "/" that may be a division never
// starts a regular expression, and anything not closed counts as reaching out.
bool awk_program_reaches_out(std::string_view program) {
    int depth = 0;
    int print_depth = -1;  // the depth of the print statement being read, or -1
    char last = '\0';     // the last significant character outside strings
    for (std::size_t i = 0; i < program.size(); ++i) {
        const char c = program[i];
        if (c == '"') {
            ++i;
            while (i < program.size() && program[i] != '"') i += program[i] == '\\' ? 2 : 1;
            if (i >= program.size()) return true;
            last = '"';
            continue;
        }
        // After a word, a string or a closing bracket, "/" divides, as in a/b. After "~" it opens
        // a regular expression, whose "|" must not be taken for a pipe.
        if (c == '/' && (last == '\0' || std::string_view("(,{};!~&|\n=<>?:+-*%^").find(last) != std::string_view::npos)) {
            ++i;
            while (i < program.size() && program[i] != '/' && program[i] != '\n') i += program[i] == '\\' ? 2 : 1;
            if (i >= program.size() || program[i] != '/') return true;
            last = '/';
            continue;
        }
        // Stops before the newline, so the next round still sees it and can end a print statement.
        if (c == '#') {  // a comment, to the end of the line
            while (i + 1 < program.size() && program[i + 1] != '\n') ++i;
            continue;
        }
        // Blanks leave last alone, so "a / b" is still a division.
        if (c == ' ' || c == '\t') continue;
        if (c == '(' || c == '[') ++depth;
        if ((c == ')' || c == ']') && depth > 0) --depth;
        if (c == ';' || c == '\n' || c == '}' || c == '{') {
            // A separator deeper than the print does not end it.
            if (print_depth >= 0 && depth <= print_depth) print_depth = -1;
        }
        if (c == '|') {
            if (i + 1 < program.size() && program[i + 1] == '|') {
                ++i;
                last = '|';
                continue;
            }
            return true;  // a pipe to or from a command
        }
        // In print a > "f" both depths are 0, a redirection. In print (a > b) the depth is 1
        // against 0, a comparison. The first ">" of ">>" is enough.
        if (c == '>' && print_depth >= 0 && depth == print_depth) return true;
        if (is_word_char(c) && (i == 0 || !is_word_char(program[i - 1]))) {
            std::size_t end = i;
            while (end < program.size() && is_word_char(program[end])) ++end;
            const std::string_view word = program.substr(i, end - i);
            // Whole words are compared, so a variable named mysystem does not match.
            if (word == "system" || word == "getline") return true;
            if (word == "print" || word == "printf") print_depth = depth;
            i = end - 1;
            // Stands for any word or number, after which "/" divides.
            last = 'a';
            continue;
        }
        last = c;
    }
    return false;
}

}  // namespace quorvane::decision
