// The complete commands of a script, found by a light lexer that knows only
// what it takes to see where a command ends:
//
//   script     := { blank-line | comment-line | statement }
//   statement  := text up to a line break that lies outside
//                 - quotes: '...', "...", $'...', `...`
//                 - expansions: $( ... ), $(( ... )), ${ ... }, with their own
//                   quotes and nesting
//                 - compound commands: if ... fi, case ... esac,
//                   for/while/until/select ... done, { ... }, ( ... ), whose
//                   keywords count only where a command may begin
//                 - here-document bodies: from the line after <<WORD (or
//                   <<-WORD, quoted WORD) to the line holding WORD alone
//                   (leading tabs removed for <<-)
//                 - continuations: a backslash before the line break, or a
//                   line ending in |, ||, && or a pipe-and-stderr |&
//   comment    := '#' where a word begins, to the end of the line
//
// A statement runs from its first character to the end of its last line,
// trailing white space left out. Unbalanced text (an unterminated quote, a
// missing fi) makes the rest of the script one statement.
#include <cctype>
#include <string>
#include <vector>

#include "mapped_text.hpp"

namespace quorvane::scan {
namespace {

enum class Frame : char {
    If, Case, Loop, Brace, Paren, Subst, Arith, Param, DoubleQuote, Backtick,
};

bool is_word_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == '/' || u >= 0x80;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

struct PendingHeredoc {
    std::string delimiter;
    bool strip_tabs;
};

class Splitter {
public:
    explicit Splitter(std::string_view text) : s_(text) {}

    std::vector<Statement> run() {
        while (i_ < s_.size()) step();
        finish(s_.size());
        return std::move(out_);
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
    std::vector<Frame> stack_;
    std::vector<PendingHeredoc> heredocs_;
    std::vector<Statement> out_;
    std::size_t start_ = std::string_view::npos;  // of the statement being read
    std::size_t last_ = 0;                         // end of its last significant character
    bool command_position_ = true;
    bool continued_ = false;  // the line so far ends in an operator that continues it

    bool in_command_frame() const {
        if (stack_.empty()) return true;
        switch (stack_.back()) {
            case Frame::If: case Frame::Case: case Frame::Loop: case Frame::Brace: case Frame::Paren:
            case Frame::Subst: return true;
            default: return false;
        }
    }

    void mark(std::size_t end) {
        if (start_ == std::string_view::npos) start_ = i_;
        last_ = end;
    }

    void finish(std::size_t) {
        if (start_ != std::string_view::npos && last_ > start_) out_.push_back({start_, last_ - start_});
        start_ = std::string_view::npos;
    }

    void pop(Frame frame) {
        if (!stack_.empty() && stack_.back() == frame) stack_.pop_back();
    }

    void skip_single_quoted(std::size_t from) {  // from: after the opening quote
        const std::size_t close = s_.find('\'', from);
        i_ = close == std::string_view::npos ? s_.size() : close + 1;
    }

    void skip_ansi_quoted(std::size_t from) {
        std::size_t j = from;
        while (j < s_.size() && s_[j] != '\'') j += s_[j] == '\\' ? 2 : 1;
        i_ = j >= s_.size() ? s_.size() : j + 1;
    }

    // The word after << (and an optional -): the delimiter, quotes removed.
    void read_heredoc_operator() {
        std::size_t j = i_ + 2;
        bool strip = false;
        if (j < s_.size() && s_[j] == '-') {
            strip = true;
            ++j;
        }
        while (j < s_.size() && is_blank(s_[j])) ++j;
        std::string delimiter;
        while (j < s_.size() && !is_blank(s_[j]) && s_[j] != '\n' && s_[j] != ';' && s_[j] != '&' &&
               s_[j] != '|' && s_[j] != '<' && s_[j] != '>' && s_[j] != ')') {
            const char c = s_[j];
            if (c == '\'' || c == '"') {
                const std::size_t close = s_.find(c, j + 1);
                if (close == std::string_view::npos) break;
                delimiter.append(s_.substr(j + 1, close - j - 1));
                j = close + 1;
            } else if (c == '\\' && j + 1 < s_.size()) {
                delimiter.push_back(s_[j + 1]);
                j += 2;
            } else {
                delimiter.push_back(c);
                ++j;
            }
        }
        mark(j);
        i_ = j;
        if (!delimiter.empty()) heredocs_.push_back({std::move(delimiter), strip});
        command_position_ = false;
    }

    // At a line break with here documents pending: skips their bodies.
    void skip_heredoc_bodies() {
        for (const PendingHeredoc& heredoc : heredocs_) {
            while (i_ < s_.size()) {
                const std::size_t newline = s_.find('\n', i_);
                const std::size_t end = newline == std::string_view::npos ? s_.size() : newline;
                std::string_view line = s_.substr(i_, end - i_);
                if (heredoc.strip_tabs)
                    while (!line.empty() && line.front() == '\t') line.remove_prefix(1);
                if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                last_ = end;
                i_ = newline == std::string_view::npos ? s_.size() : newline + 1;
                if (line == heredoc.delimiter) break;
            }
        }
        heredocs_.clear();
    }

    void keyword(std::string_view word) {
        if (!command_position_) return;
        if (word == "if") stack_.push_back(Frame::If);
        else if (word == "case") stack_.push_back(Frame::Case);
        else if (word == "for" || word == "while" || word == "until" || word == "select") stack_.push_back(Frame::Loop);
        else if (word == "fi") pop(Frame::If);
        else if (word == "esac") pop(Frame::Case);
        else if (word == "done") pop(Frame::Loop);
        else if (word == "{") stack_.push_back(Frame::Brace);
        else if (word == "}") pop(Frame::Brace);
        // Words after which a command may begin again.
        command_position_ = word == "if" || word == "then" || word == "else" || word == "elif" || word == "do" ||
                            word == "while" || word == "until" || word == "{" || word == "}" || word == "!" ||
                            word == "time" || word == "fi" || word == "done" || word == "esac";
        if (word == "case" || word == "for" || word == "select") command_position_ = false;
    }

    void step() {
        const char c = s_[i_];
        if (!in_command_frame()) {
            step_inside_word_frame(c);
            return;
        }
        if (c == '\n') {
            const bool top = stack_.empty();
            ++i_;
            if (!heredocs_.empty()) skip_heredoc_bodies();
            if (top && !continued_) finish(i_);
            command_position_ = true;
            return;
        }
        if (is_blank(c)) {
            ++i_;
            return;
        }
        if (c == '#' && (i_ == 0 || is_blank(s_[i_ - 1]) || s_[i_ - 1] == '\n' || s_[i_ - 1] == ';' ||
                         s_[i_ - 1] == '(' || s_[i_ - 1] == '{')) {
            const std::size_t newline = s_.find('\n', i_);
            i_ = newline == std::string_view::npos ? s_.size() : newline;
            return;
        }
        continued_ = false;
        switch (c) {
            case '\\':
                if (i_ + 1 < s_.size() && s_[i_ + 1] == '\n') {  // a continuation: no text of its own
                    i_ += 2;
                    return;
                }
                mark(std::min(i_ + 2, s_.size()));
                i_ += 2;
                if (i_ > s_.size()) i_ = s_.size();
                command_position_ = false;
                return;
            case '\'':
                mark(i_ + 1);
                skip_single_quoted(i_ + 1);
                last_ = i_;
                command_position_ = false;
                return;
            case '"':
                mark(i_ + 1);
                stack_.push_back(Frame::DoubleQuote);
                ++i_;
                command_position_ = false;
                return;
            case '`':
                mark(i_ + 1);
                stack_.push_back(Frame::Backtick);
                ++i_;
                command_position_ = false;
                return;
            case '$':
                mark(i_ + 1);
                dollar();
                command_position_ = false;
                return;
            case '(':
                mark(i_ + 1);
                if (stack_.empty() || stack_.back() != Frame::Case) stack_.push_back(Frame::Paren);
                ++i_;
                command_position_ = true;
                return;
            case ')':
                mark(i_ + 1);
                if (!stack_.empty() && (stack_.back() == Frame::Paren || stack_.back() == Frame::Subst)) stack_.pop_back();
                ++i_;
                command_position_ = true;
                return;
            case ';': case '&': case '|': {
                mark(i_ + 1);
                std::size_t j = i_ + 1;
                while (j < s_.size() && (s_[j] == ';' || s_[j] == '&' || s_[j] == '|')) ++j;
                const std::string_view op = s_.substr(i_, j - i_);
                last_ = j;
                i_ = j;
                command_position_ = true;
                // An operator that needs a command after it carries the
                // statement over a line break.
                std::size_t k = j;
                while (k < s_.size() && is_blank(s_[k])) ++k;
                if ((op == "|" || op == "||" || op == "&&" || op == "|&") &&
                    (k >= s_.size() || s_[k] == '\n' || s_[k] == '#'))
                    continued_ = true;
                return;
            }
            case '<':
                if (s_.substr(i_, 3) == "<<<") {
                    mark(i_ + 3);
                    i_ += 3;
                    return;
                }
                if (s_.substr(i_, 2) == "<<") {
                    if (start_ == std::string_view::npos) start_ = i_;
                    read_heredoc_operator();
                    return;
                }
                break;
            default:
                break;
        }
        if (is_word_char(c) || c == '{' || c == '}' || c == '!') {
            std::size_t j = i_;
            if (c == '{' || c == '}' || c == '!') {
                ++j;
            } else {
                while (j < s_.size() && (is_word_char(s_[j]) || s_[j] == '=' || s_[j] == ':' || s_[j] == '+' ||
                                         s_[j] == ',' || s_[j] == '@' || s_[j] == '%' || s_[j] == '^'))
                    ++j;
            }
            // "{" and "}" are keywords only as whole words.
            const bool whole = j >= s_.size() || is_blank(s_[j]) || s_[j] == '\n' || s_[j] == ';' ||
                               s_[j] == '&' || s_[j] == '|' || s_[j] == ')' || s_[j] == '(';
            const std::string_view word = s_.substr(i_, j - i_);
            mark(j);
            i_ = j;
            if (whole) keyword(word);
            else command_position_ = false;
            return;
        }
        mark(i_ + 1);
        ++i_;
        command_position_ = false;
    }

    void dollar() {
        if (s_.substr(i_, 3) == "$((") {
            stack_.push_back(Frame::Arith);
            i_ += 3;
        } else if (s_.substr(i_, 2) == "$(") {
            stack_.push_back(Frame::Subst);
            i_ += 2;
            command_position_ = true;
        } else if (s_.substr(i_, 2) == "${") {
            stack_.push_back(Frame::Param);
            i_ += 2;
        } else if (s_.substr(i_, 2) == "$'" && (stack_.empty() || stack_.back() != Frame::DoubleQuote)) {
            skip_ansi_quoted(i_ + 2);
            last_ = i_;
        } else {
            ++i_;
        }
        last_ = std::max(last_, i_);
    }

    // Inside quotes and expansions that are not lists of commands.
    void step_inside_word_frame(char c) {
        const Frame frame = stack_.back();
        if (c != '\n' && !is_blank(c)) mark(i_ + 1);
        switch (frame) {
            case Frame::DoubleQuote:
                if (c == '\\') i_ += 2;
                else if (c == '"') stack_.pop_back(), ++i_;
                else if (c == '`') stack_.push_back(Frame::Backtick), ++i_;
                else if (c == '$') dollar();
                else ++i_;
                break;
            case Frame::Backtick:
                if (c == '\\') i_ += 2;
                else if (c == '`') stack_.pop_back(), ++i_;
                else ++i_;
                break;
            case Frame::Param:
                if (c == '\\') i_ += 2;
                else if (c == '}') stack_.pop_back(), ++i_;
                else if (c == '{') stack_.push_back(Frame::Param), ++i_;
                else if (c == '"') stack_.push_back(Frame::DoubleQuote), ++i_;
                else if (c == '\'') skip_single_quoted(i_ + 1);
                else if (c == '$') dollar();
                else ++i_;
                break;
            case Frame::Arith:
                if (c == '(') stack_.push_back(Frame::Paren), ++i_;
                else if (c == ')') {
                    stack_.pop_back();
                    i_ += (i_ + 1 < s_.size() && s_[i_ + 1] == ')') ? 2 : 1;
                } else if (c == '$') dollar();
                else ++i_;
                break;
            default:
                ++i_;
                break;
        }
        if (i_ > s_.size()) i_ = s_.size();
        last_ = std::max(last_, std::min(i_, s_.size()));
        // Trailing white space inside a frame never ends a statement, but the
        // statement's end must not take in a trailing line break either.
        while (last_ > 0 && (s_[last_ - 1] == '\n' || is_blank(s_[last_ - 1])) && last_ > start_) --last_;
    }
};

}  // namespace

std::vector<Statement> split_statements(std::string_view script) { return Splitter(script).run(); }

}  // namespace quorvane::scan
