// Jenkins pipelines (Jenkinsfile, Jenkinsfile.*, *.jenkinsfile), Groovy read
// only as far as the sh steps:
//
//   file    := { comment | string | sh-step | other }
//   comment := "//" ... line end | "/*" ... "*/"
//   sh-step := "sh" blanks? ( STRING | "(" args ")" | args )
//   args    := { NAME ":" value "," } — the value of "script:" is the script,
//              else the first STRING is
//   STRING  := "'" ... "'" | "'''" ... "'''" | '"' ... '"' | '"""' ... '"""'
//
// Escapes of a string are decoded (\' \" \\ \$ \n \t, a backslash before a
// line break joins the lines). In a double-quoted string Groovy replaces
// "${" ... "}" and "$" NAME before the shell reads the script: each is an
// opaque word ("\$" is the shell's "$"). Each script's statements are
// commands. "sh" counts only as a word of its own, outside strings and
// comments.
#include <algorithm>
#include <cctype>
#include <string>

#include "mapped_text.hpp"
#include "readers.hpp"

namespace quorvane::scan {
namespace {

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {
        starts_.push_back(0);
        for (std::size_t k = 0; k < text.size(); ++k)
            if (text[k] == '\n') starts_.push_back(k + 1);
    }

    SourceReading run() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (s_.substr(i_, 2) == "//") {
                skip_to(s_.find('\n', i_));
            } else if (s_.substr(i_, 2) == "/*") {
                const std::size_t end = s_.find("*/", i_ + 2);
                skip_to(end == std::string_view::npos ? end : end + 2);
            } else if (c == '\'' || c == '"') {
                string();
            } else if (c == 's' && s_.substr(i_, 2) == "sh" && (i_ == 0 || !is_name_char(s_[i_ - 1])) &&
                       (i_ + 2 >= s_.size() || !is_name_char(s_[i_ + 2]))) {
                i_ += 2;
                step();
            } else {
                ++i_;
            }
        }
        sort_and_deduplicate(reading_);
        return std::move(reading_);
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
    std::vector<std::size_t> starts_;
    SourceReading reading_;

    void skip_to(std::size_t at) { i_ = at == std::string_view::npos ? s_.size() : at; }

    SourcePosition at(std::size_t offset) const {
        const auto line = std::upper_bound(starts_.begin(), starts_.end(), offset) - 1;
        return {static_cast<std::size_t>(line - starts_.begin()) + 1, offset - *line + 1};
    }

    void blanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
    }

    // After "sh": the script of the step, if it has one.
    void step() {
        blanks();
        if (i_ < s_.size() && s_[i_] == '(') {
            ++i_;
            blanks();
        }
        for (int arguments = 0; arguments < 8 && i_ < s_.size(); ++arguments) {
            if (s_[i_] == '\'' || s_[i_] == '"') {
                MappedText script = string();
                add_statements(script, false, reading_.commands);
                return;
            }
            const std::size_t name = i_;
            while (i_ < s_.size() && is_name_char(s_[i_])) ++i_;
            if (i_ == name) return;
            const std::string_view key = s_.substr(name, i_ - name);
            blanks();
            if (i_ >= s_.size() || s_[i_] != ':') return;
            ++i_;
            blanks();
            if (key == "script") continue;  // its value is read next
            if (i_ < s_.size() && (s_[i_] == '\'' || s_[i_] == '"')) string();
            else
                while (i_ < s_.size() && (is_name_char(s_[i_]) || s_[i_] == '.')) ++i_;
            blanks();
            if (i_ >= s_.size() || s_[i_] != ',') return;
            ++i_;
            blanks();
        }
    }

    // The string literal at s_[i_], decoded, Groovy's interpolations opaque.
    MappedText string() {
        const char quote = s_[i_];
        const bool triple = s_.substr(i_, 3) == std::string(3, quote);
        const std::size_t open = triple ? 3 : 1;
        i_ += open;
        MappedText out;
        std::size_t run = i_;
        auto flush = [&](std::size_t end) {
            if (end > run) out.append(s_.substr(run, end - run), at(run));
        };
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == quote && (!triple || s_.substr(i_, 3) == std::string(3, quote))) {
                flush(i_);
                i_ += open;
                return out;
            }
            if (c == '\n' && !triple) break;  // an unterminated one-line string
            if (c == '\\' && i_ + 1 < s_.size()) {
                flush(i_);
                const char e = s_[i_ + 1];
                const SourcePosition where = at(i_);
                if (e == 'n') out.append("\n", where);
                else if (e == 't') out.append("\t", where);
                else if (e != '\n') out.append(std::string_view(&s_[i_ + 1], 1), where);
                i_ += 2;
                run = i_;
                continue;
            }
            if (c == '$' && quote == '"' && i_ + 1 < s_.size()) {
                std::size_t end = i_ + 1;
                if (s_[end] == '{') {
                    const std::size_t close = s_.find('}', end);
                    end = close == std::string_view::npos ? s_.size() : close + 1;
                } else {
                    while (end < s_.size() && (is_name_char(s_[end]) || (s_[end] == '.' && end + 1 < s_.size() &&
                                                                         is_name_char(s_[end + 1]))))
                        ++end;
                }
                if (end > i_ + 1) {
                    flush(i_);
                    out.append_opaque(s_.substr(i_, end - i_), at(i_));
                    i_ = end;
                    run = i_;
                    continue;
                }
            }
            ++i_;
        }
        flush(i_);
        return out;
    }
};

}  // namespace

SourceReading read_jenkinsfile(std::string_view text) { return Reader(text).run(); }

}  // namespace quorvane::scan
