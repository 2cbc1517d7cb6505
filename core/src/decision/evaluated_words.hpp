// Words bash evaluates as code although they are not commands: variable
// names with subscripts, arithmetic, and the code some built-ins keep.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decision/decision_detail.hpp"

namespace quorvane::decision {

// Where a built-in takes words it evaluates.
enum class Evaluates : std::uint8_t {
    NameAfter,     // the word after the operator `option` is a variable name (test -v NAME)
    NameValue,     // the value of `option` is a variable name (printf -v NAME)
    NameOperands,  // every operand is a variable name (read NAME...)
    Declarations,  // every operand is NAME or NAME=VALUE; the value too under an
                   // attribute that evaluates it (-i arithmetic, -n a name, -a/-A a list)
    Arithmetic,    // every operand is an arithmetic expression (let)
    ScriptValue,   // the value of `option` is code the shell runs (mapfile -C)
    WordsValue,    // the value of `option` is expanded again as words (compgen -W)
    ScriptOperand, // the first of two or more operands is code (trap ACTION SIGNAL...)
};

struct EvaluatedWords {
    std::string_view builtins;  // base names, one space between
    Evaluates how;
    std::string_view option;    // "-v"; empty for the operand forms
    std::string_view flags;     // the built-in's option letters that take no value
    std::string_view valued;    // ... and those that take one (attached or the next word)
    std::string_view reason;    // what bash does with the word
};
std::span<const EvaluatedWords> evaluated_words_table() noexcept;

// How the code in a word is read.
enum class CodeKind : std::uint8_t {
    Arithmetic,  // evaluated as arithmetic: substitutions run, a variable's value is evaluated too
    Expanded,    // expanded as a double-quoted word: substitutions run
    Script,      // run as a command
};

struct CodeInWord {
    std::size_t word;      // index into the command's words
    std::string code;      // the part bash evaluates (a subscript, the value, the script)
    CodeKind kind;
    std::string_view reason;
};

// The code a built-in's words hold, read as bash's own option parser reads
// them (clusters, attached values, "--", options before the operands).
std::vector<CodeInWord> code_in_words(std::string_view base, const std::vector<Unquoted>& words);

// Whether code of `kind` runs a command substitution, or reads a variable
// whose value bash evaluates again.
bool runs_substitution(std::string_view code) noexcept;
bool reads_variables(std::string_view code) noexcept;

}  // namespace quorvane::decision
