// Built-ins whose words bash evaluates as code (bash 5.2's help and manual,
// each row checked under bash 5.2.15 with a marker command in the word), and
// reading a command's words through them.
#include "decision/evaluated_words.hpp"

#include <algorithm>

namespace quorvane::decision {
namespace {

constexpr EvaluatedWords kEvaluatedWords[] = {
    {"test [", Evaluates::NameAfter, "-v", "", "",
     "test -v evaluates the subscript of the name it tests (bash manual, Bash Conditional Expressions)"},
    {"printf", Evaluates::NameValue, "-v", "", "v",
     "printf -v assigns to the name, evaluating its subscript (help printf)"},
    {"read", Evaluates::NameOperands, "", "ers", "adinNptu",
     "read assigns to each name, evaluating its subscript (help read)"},
    {"read", Evaluates::NameValue, "-a", "ers", "adinNptu", "read -a assigns to the array it names (help read)"},
    {"mapfile readarray", Evaluates::ScriptValue, "-C", "t", "dnOsuCc",
     "mapfile -C runs its callback as a command for each quantum of lines (help mapfile)"},
    {"mapfile readarray", Evaluates::NameOperands, "", "t", "dnOsuCc", "mapfile assigns to the array it names (help mapfile)"},
    {"wait", Evaluates::NameValue, "-p", "fn", "p", "wait -p assigns to the name, evaluating its subscript (help wait)"},
    {"unset", Evaluates::NameOperands, "", "nv", "",
     "unset evaluates the subscript of an array element it unsets (help unset; unset -f takes function names)"},
    {"declare typeset local export readonly", Evaluates::Declarations, "", "aAfFgiIlnprtux", "",
     "declaring NAME[SUB]=VALUE evaluates the subscript, and under -i, -n, -a or -A the value (help declare)"},
    {"let", Evaluates::Arithmetic, "", "", "", "let evaluates each operand as arithmetic (help let)"},
    {"trap", Evaluates::ScriptOperand, "", "lpP", "",
     "trap runs its first operand as a command when the signal comes (help trap)"},
    {"compgen complete", Evaluates::WordsValue, "-W", "abcdefgjksuvrDEI", "oAGWFCXPS",
     "compgen -W expands its word list again, running its substitutions (help compgen)"},
    {"compgen complete", Evaluates::ScriptValue, "-C", "abcdefgjksuvrDEI", "oAGWFCXPS",
     "compgen -C runs its command to list completions (help compgen)"},
};

bool names_hold(std::string_view names, std::string_view name) {
    while (!names.empty()) {
        const std::size_t space = names.find(' ');
        if (names.substr(0, space) == name) return true;
        if (space == std::string_view::npos) break;
        names.remove_prefix(space + 1);
    }
    return false;
}

// The subscript of NAME[SUB] (inside its brackets), or empty for a plain name.
std::string subscript_of(std::string_view name) {
    const std::size_t open = name.find('[');
    if (open == std::string_view::npos) return {};
    std::string_view sub = name.substr(open + 1);
    if (sub.ends_with(']')) sub.remove_suffix(1);
    return sub.empty() ? std::string("[]") : std::string(sub);
}

// Where the "=" of NAME[SUB]=VALUE stands (not one inside the subscript).
std::size_t assignment_at(std::string_view word) noexcept {
    int depth = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '[') ++depth;
        else if (word[i] == ']' && depth > 0) --depth;
        else if (word[i] == '=' && depth == 0) return i;
    }
    return std::string_view::npos;
}

// A built-in's words as its option parser reads them: each option letter with
// its value (attached or the next word), then the operands.
struct BuiltinWords {
    struct Option {
        char letter;
        std::size_t word;        // where its value stands
        std::string value;       // empty for a flag
    };
    std::vector<Option> options;
    std::size_t first_operand = 0;
};

BuiltinWords read_builtin(const EvaluatedWords& row, const std::vector<Unquoted>& words) {
    BuiltinWords out;
    std::size_t k = 0;
    for (; k < words.size(); ++k) {
        const std::string& w = words[k].text;
        if (w == "--") {
            ++k;
            break;
        }
        if (w.size() < 2 || (w[0] != '-' && !(w[0] == '+' && row.how == Evaluates::Declarations))) break;
        bool done = false;
        for (std::size_t c = 1; c < w.size() && !done; ++c) {
            const char letter = w[c];
            if (row.valued.find(letter) != std::string_view::npos) {
                if (c + 1 < w.size()) out.options.push_back({letter, k, w.substr(c + 1)});
                else if (k + 1 < words.size()) {
                    ++k;
                    out.options.push_back({letter, k, words[k].text});
                }
                done = true;
            } else {
                out.options.push_back({letter, k, {}});
            }
        }
    }
    out.first_operand = k;
    return out;
}

}  // namespace

std::span<const EvaluatedWords> evaluated_words_table() noexcept { return kEvaluatedWords; }

std::vector<CodeInWord> code_in_words(std::string_view base, const std::vector<Unquoted>& words) {
    std::vector<CodeInWord> out;
    const auto add = [&](std::size_t word, std::string code, CodeKind kind, std::string_view reason) {
        if (words[word].dynamic || !code.empty()) out.push_back({word, std::move(code), kind, reason});
    };
    for (const EvaluatedWords& row : kEvaluatedWords) {
        if (!names_hold(row.builtins, base)) continue;
        if (row.how == Evaluates::NameAfter) {
            // test's operands are an expression: any -v in it is the operator.
            // A word that expands at run time may be the operator itself.
            for (std::size_t k = 0; k + 1 < words.size(); ++k)
                if (words[k].text == row.option || words[k].dynamic)
                    add(k + 1, subscript_of(words[k + 1].text), CodeKind::Arithmetic, row.reason);
            continue;
        }
        const BuiltinWords read = read_builtin(row, words);
        // A word that expands at run time where options are read may be the
        // option: the word after it is then its value.
        if (row.how == Evaluates::NameValue && read.first_operand < words.size() && words[read.first_operand].dynamic &&
            read.first_operand + 1 < words.size())
            add(read.first_operand + 1, subscript_of(words[read.first_operand + 1].text), CodeKind::Arithmetic, row.reason);
        switch (row.how) {
            case Evaluates::NameAfter: break;
            case Evaluates::NameValue:
            case Evaluates::ScriptValue:
            case Evaluates::WordsValue:
                for (const BuiltinWords::Option& option : read.options) {
                    if (option.letter != row.option[1] || option.value.empty()) continue;
                    if (row.how == Evaluates::NameValue) add(option.word, subscript_of(option.value), CodeKind::Arithmetic, row.reason);
                    else add(option.word, option.value, row.how == Evaluates::ScriptValue ? CodeKind::Script : CodeKind::Expanded, row.reason);
                }
                break;
            case Evaluates::NameOperands: {
                const bool functions = std::any_of(read.options.begin(), read.options.end(),
                                                   [](const BuiltinWords::Option& o) { return o.letter == 'f'; });
                if (functions) break;
                for (std::size_t k = read.first_operand; k < words.size(); ++k)
                    add(k, subscript_of(words[k].text), CodeKind::Arithmetic, row.reason);
                break;
            }
            case Evaluates::Declarations: {
                const bool evaluates_value = std::any_of(read.options.begin(), read.options.end(), [](const BuiltinWords::Option& o) {
                    return o.letter == 'i' || o.letter == 'n' || o.letter == 'a' || o.letter == 'A';
                });
                for (std::size_t k = read.first_operand; k < words.size(); ++k) {
                    const std::string& w = words[k].text;
                    const std::size_t equals = assignment_at(w);
                    const std::string_view name = std::string_view(w).substr(0, equals);
                    add(k, subscript_of(name), CodeKind::Arithmetic, row.reason);
                    if (evaluates_value && equals != std::string::npos)
                        add(k, w.substr(equals + 1), CodeKind::Arithmetic, row.reason);
                }
                break;
            }
            case Evaluates::Arithmetic:
                for (std::size_t k = read.first_operand; k < words.size(); ++k)
                    add(k, words[k].text, CodeKind::Arithmetic, row.reason);
                break;
            case Evaluates::ScriptOperand:
                if (words.size() >= read.first_operand + 2 && words[read.first_operand].text != "-")
                    add(read.first_operand, words[read.first_operand].text, CodeKind::Script, row.reason);
                break;
        }
    }
    return out;
}

bool runs_substitution(std::string_view code) noexcept {
    return code.find("$(") != std::string_view::npos || code.find('`') != std::string_view::npos ||
           code.find("<(") != std::string_view::npos || code.find(">(") != std::string_view::npos;
}

bool reads_variables(std::string_view code) noexcept {
    const auto word_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '$') return true;
        const bool starts_name = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        // A letter inside a number (0x1f, 16#ff) is a digit of it.
        if (starts_name && (i == 0 || (!word_char(code[i - 1]) && code[i - 1] != '#'))) return true;
    }
    return false;
}

}  // namespace quorvane::decision
