// Makefiles (Makefile, makefile, GNUmakefile, *.mk, and automake's
// Makefile.am, whose rules are make's):
//
//   makefile    := { line }
//   line        := recipe-line | rule-line | define-block | other-line
//   recipe-line := PREFIX text, in a rule's context; a line ending in a
//                  backslash goes on to the next (the backslash and line break
//                  stay, as make passes them to the shell; a PREFIX that starts
//                  the next line is removed)
//   rule-line   := targets ":" prerequisites [ ";" text ]; the text after ";"
//                  is the rule's first recipe line. A ":" inside $( ) or ${ },
//                  or one that is part of ":=" or "::=", or a line whose first
//                  "=" comes before its first ":" (an assignment), makes no
//                  rule; "target: NAME = value" assigns a target-specific
//                  variable and starts no recipe.
//   define-block:= ["override"|"export"] "define" NAME ... "endef", nested
//                  defines counted. Its lines that start with PREFIX are a
//                  canned recipe and are read as recipe lines; the others are
//                  the variable's text.
//   other-line  := blank and comment lines and conditionals (ifeq, ifneq,
//                  ifdef, ifndef, else, endif) leave a rule's context open;
//                  any other line closes it. ".RECIPEPREFIX = C" makes C the
//                  PREFIX from there on (empty: a tab).
//
// A recipe line's text, after PREFIX: leading white space and the prefixes
// @, - and + are removed; $$ is read as $; a make variable or function,
// $(...) or ${...} with nesting, or $X of one character, is replaced by an
// opaque word. Each recipe line is one command. When the makefile names the
// target .ONESHELL, a rule's recipe lines are one script instead (make removes
// the prefixes of every line for a POSIX shell), split into its statements.
//
// Make runs the shell itself in two more places, each a command of its own:
//   shell-call  := "$(shell " TEXT ")" | "${shell " TEXT "}", on any line
//                  that is not a comment (TEXT up to the matching close on
//                  its line, make references in it opaque, $$ read as $)
//   shell-assign:= NAME "!=" TEXT (GNU make 4.0, POSIX 2024): TEXT, read
//                  as a recipe line's text is
#include <string>
#include <vector>

#include "mapped_text.hpp"
#include "readers.hpp"

namespace quorvane::scan {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool ends_in_backslash(std::string_view line) {
    std::size_t count = 0;
    while (count < line.size() && line[line.size() - 1 - count] == '\\') ++count;
    return count % 2 == 1;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view first_word(std::string_view s) {
    s = trim(s);
    std::size_t end = 0;
    while (end < s.size() && !is_blank(s[end])) ++end;
    return s.substr(0, end);
}

// The end of a make reference that starts at text[at] == '$' (past it), for
// $(...), ${...} (nesting counted) and $X.
std::size_t reference_end(std::string_view text, std::size_t at) {
    if (at + 1 >= text.size()) return text.size();
    const char open = text[at + 1];
    if (open != '(' && open != '{') return at + 2;
    const char close = open == '(' ? ')' : '}';
    int depth = 0;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == open) ++depth;
        else if (text[i] == close && --depth == 0) return i + 1;
    }
    return text.size();
}

// The first ":" or "=" of a line outside make references, or npos.
std::size_t first_of_outside_references(std::string_view text, std::string_view chars) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '$') {
            i = reference_end(text, i) - 1;
            continue;
        }
        if (chars.find(text[i]) != std::string_view::npos) return i;
    }
    return std::string_view::npos;
}

bool is_conditional(std::string_view word) {
    return word == "ifeq" || word == "ifneq" || word == "ifdef" || word == "ifndef" || word == "else" ||
           word == "endif";
}

class Reader {
public:
    explicit Reader(std::string_view text) : lines_(split_lines(text)) {}

    SourceReading run() {
        for (const Line& line : lines_) {
            if (trim(line.text).substr(0, 9) == ".ONESHELL" &&
                trim(trim(line.text).substr(9)).substr(0, 1) == ":")
                one_shell_ = true;
            shell_calls(line);
        }
        for (std::size_t n = 0; n < lines_.size();) n = line(n);
        close_rule();
        sort_and_deduplicate(reading_);
        return std::move(reading_);
    }

private:
    std::vector<Line> lines_;
    char prefix_ = '\t';
    bool one_shell_ = false;
    bool in_rule_ = false;
    MappedText shell_script_;  // the rule's recipe under .ONESHELL
    bool shell_script_started_ = false;
    SourceReading reading_;

    void close_rule() {
        if (one_shell_ && !shell_script_.empty()) add_statements(shell_script_, false, reading_.commands);
        shell_script_ = MappedText();
        shell_script_started_ = false;
        in_rule_ = false;
    }

    // Appends a recipe line's text from `column` (1-based) of line n and its
    // continuations; returns the line after them.
    std::size_t recipe(std::size_t n, std::size_t column) {
        MappedText raw;
        std::size_t m = n;
        std::string_view text = lines_[m].text.substr(column - 1);
        for (;;) {
            raw.append(text, {lines_[m].number, column});
            if (!ends_in_backslash(text) || m + 1 >= lines_.size()) break;
            raw.append_synthetic("\n");
            ++m;
            text = lines_[m].text;
            column = 1;
            if (!text.empty() && text.front() == prefix_) {
                text.remove_prefix(1);
                column = 2;
            }
        }
        const std::string& s = raw.text();
        std::size_t i = 0;
        while (i < s.size() && (is_blank(s[i]) || s[i] == '@' || s[i] == '-' || s[i] == '+')) ++i;
        MappedText command;
        while (i < s.size()) {
            if (s[i] == '$') {
                if (i + 1 < s.size() && s[i + 1] == '$') {
                    command.push_back('$', raw.position_of(i));
                    i += 2;
                    continue;
                }
                if (i + 1 >= s.size()) {
                    command.push_back('$', raw.position_of(i));
                    ++i;
                    continue;
                }
                const std::size_t end = reference_end(s, i);
                command.append_opaque(std::string_view(s).substr(i, end - i), raw.position_of(i));
                i = end;
                continue;
            }
            std::size_t j = i;
            while (j < s.size() && s[j] != '$' && s[j] != '\n') ++j;
            if (j < s.size() && s[j] == '\n') ++j;
            command.append(std::string_view(s).substr(i, j - i), raw.position_of(i));
            i = j;
        }
        if (one_shell_) {
            if (!command.empty()) {
                if (shell_script_started_) shell_script_.append_synthetic("\n");
                shell_script_.append_from(command, 0, command.text().size());
                shell_script_started_ = true;
            }
        } else {
            std::string_view t = command.text();
            while (!t.empty() && (is_blank(t.back()) || t.back() == '\n')) t.remove_suffix(1);
            if (!trim(t).empty()) reading_.commands.push_back(command.command(0, t.size(), false));
        }
        return m + 1;
    }

    // The text of a command at `origin`: make references opaque, $$ read as $.
    SourceCommand make_text(std::string_view s, SourcePosition origin) const {
        MappedText raw;
        raw.append(s, origin);
        MappedText command;
        std::size_t i = 0;
        while (i < s.size()) {
            if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '$') {
                command.push_back('$', raw.position_of(i));
                i += 2;
            } else if (s[i] == '$' && i + 1 < s.size()) {
                const std::size_t end = reference_end(s, i);
                command.append_opaque(s.substr(i, end - i), raw.position_of(i));
                i = end;
            } else {
                command.push_back(s[i], raw.position_of(i));
                ++i;
            }
        }
        return command.command(0, command.text().size(), false);
    }

    void shell_calls(const Line& line) {
        const std::string_view text = line.text;
        if (trim(text).substr(0, 1) == "#") return;
        for (std::size_t at = text.find('$'); at != std::string_view::npos; at = text.find('$', at + 1)) {
            if (at + 1 < text.size() && text[at + 1] == '$') {
                ++at;
                continue;
            }
            if (text.substr(at + 1, 7) != "(shell " && text.substr(at + 1, 7) != "{shell ") continue;
            const std::size_t end = reference_end(text, at);
            std::size_t begin = at + 8;
            while (begin < text.size() && is_blank(text[begin])) ++begin;
            const bool closed = end <= text.size() && end > begin && (text[end - 1] == ')' || text[end - 1] == '}');
            const std::string_view inner = trim(text.substr(begin, (closed ? end - 1 : end) - begin));
            if (!inner.empty()) reading_.commands.push_back(make_text(inner, {line.number, begin + 1}));
        }
    }

    std::size_t define_block(std::size_t n) {
        int depth = 1;
        for (++n; n < lines_.size(); ++n) {
            const std::string_view text = lines_[n].text;
            const std::string_view word = first_word(text);
            if (word == "endef" && --depth == 0) return n + 1;
            if (word == "define" || ((word == "override" || word == "export") &&
                                     first_word(trim(text).substr(word.size())) == "define"))
                ++depth;
            if (depth == 1 && !text.empty() && text.front() == prefix_) {
                const bool saved_one_shell = one_shell_;
                one_shell_ = false;  // a canned recipe's lines are read one by one
                n = recipe(n, 2) - 1;
                one_shell_ = saved_one_shell;
            }
        }
        return n;
    }

    std::size_t line(std::size_t n) {
        const std::string_view text = lines_[n].text;
        if (in_rule_ && !text.empty() && text.front() == prefix_) return recipe(n, 2);
        const std::string_view body = trim(text);
        const std::string_view word = first_word(text);
        if (body.empty() || body.front() == '#' || is_conditional(word)) return n + 1;
        // A logical line of make (not a recipe) may continue too.
        std::string joined(text);
        std::size_t m = n;
        while (ends_in_backslash(lines_[m].text) && m + 1 < lines_.size()) {
            joined.pop_back();
            joined.push_back(' ');
            joined.append(trim(lines_[++m].text));
        }
        if (word == "define" || ((word == "override" || word == "export") &&
                                 first_word(body.substr(word.size())) == "define")) {
            close_rule();
            return define_block(m);
        }
        close_rule();
        const std::string_view logical = joined;
        const std::size_t mark = first_of_outside_references(logical, ":=");
        if (mark == std::string_view::npos) return m + 1;
        if (logical[mark] == '=' || logical.substr(mark, 2) == ":=" || logical.substr(mark, 3) == "::=") {
            // An assignment; .RECIPEPREFIX sets the recipe prefix.
            std::size_t name_end = mark;
            while (name_end > 0 && (logical[name_end - 1] == '?' || logical[name_end - 1] == '+' ||
                                    logical[name_end - 1] == '!' || logical[name_end - 1] == ':'))
                --name_end;
            if (logical[mark] == '=' && mark > 0 && logical[mark - 1] == '!' && m == n) {
                std::size_t value = mark + 1;
                while (value < logical.size() && is_blank(logical[value])) ++value;
                const std::string_view command = trim(logical.substr(value));
                if (!command.empty()) reading_.commands.push_back(make_text(command, {lines_[n].number, value + 1}));
            }
            if (trim(logical.substr(0, name_end)) == ".RECIPEPREFIX") {
                std::size_t value = logical.find('=', mark) + 1;
                while (value < logical.size() && is_blank(logical[value])) ++value;
                prefix_ = value < logical.size() ? logical[value] : '\t';
            }
            return m + 1;
        }
        // A rule; a target-specific assignment starts no recipe.
        std::size_t after = mark + 1;
        if (after < logical.size() && logical[after] == ':') ++after;
        const std::string_view rest = logical.substr(after);
        const std::size_t semicolon = first_of_outside_references(rest, ";");
        const std::size_t equals = first_of_outside_references(rest, "=");
        if (equals != std::string_view::npos && (semicolon == std::string_view::npos || equals < semicolon))
            return m + 1;
        in_rule_ = true;
        if (semicolon != std::string_view::npos && m == n) {
            std::size_t column = after + semicolon + 2;
            while (column - 1 < text.size() && is_blank(text[column - 1])) ++column;
            if (column - 1 < text.size()) return recipe(n, column);
        }
        return m + 1;
    }
};

}  // namespace

SourceReading read_makefile(std::string_view text) { return Reader(text).run(); }

}  // namespace quorvane::scan
