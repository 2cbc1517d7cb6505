// The engine parses with a patched tree-sitter runtime (patches/) and the
// grammar's actions laid out one row per state: both may make a parse cheaper,
// never change its tree. Every tree is compared, node by node, with the tree
// of the runtime as released and the grammar as released, built into a
// library of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>  // before the grammar's header, which then skips its own copies
#include <tree_sitter/parser.h>

#include "corpus_rows.hpp"
#include "parser/language.hpp"
#include "runtime/tree_probe.hpp"

extern "C" const TSLanguage* tree_sitter_bash(void);

namespace {

std::string dump(char* (*probe)(const char*, std::size_t, std::size_t*), std::string_view text) {
    std::size_t size = 0;
    char* raw = probe(text.data(), text.size(), &size);
    std::string out(raw, size);
    std::free(raw);
    return out;
}

std::string shown(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += "\\x" + std::to_string(static_cast<unsigned char>(c));
        } else {
            out += c;
        }
    }
    return out;
}

struct Comparison {
    std::size_t inputs = 0;
    std::size_t with_errors = 0;  // trees holding an ERROR or MISSING node
    std::size_t differing = 0;
};

// Compares the trees of both runtimes for every input; reports the first few
// inputs whose trees differ, with the first line that differs.
Comparison compare_all(const std::vector<std::string>& inputs) {
    Comparison result;
    for (const std::string& input : inputs) {
        const std::string patched = dump(quorvane_patched_dump_tree, input);
        const std::string upstream = dump(quorvane_upstream_dump_tree, input);
        ++result.inputs;
        // The root's flags, third on the first line: "E" when the tree holds errors.
        std::istringstream root(upstream);
        std::string depth, symbol, flags;
        root >> depth >> symbol >> flags;
        if (flags.find('E') != std::string::npos) ++result.with_errors;
        if (patched == upstream) continue;
        if (++result.differing > 5) continue;
        std::istringstream a(patched), b(upstream);
        std::string line_a, line_b;
        while (std::getline(a, line_a) && std::getline(b, line_b) && line_a == line_b) {
        }
        ADD_FAILURE() << "trees differ for \"" << shown(input) << "\"\n  patched:  " << line_a
                      << "\n  released: " << line_b;
    }
    return result;
}

TEST(RuntimePatch, TreesOfTheBenchmarkCorpusAreIdentical) {
    std::vector<std::string> inputs = bench::read_rows(QUORVANE_BENCH_DIR "/corpus.txt");
    for (std::string& row : bench::read_rows(QUORVANE_BENCH_DIR "/short.txt")) inputs.push_back(std::move(row));
    for (const std::string& row : bench::read_rows(QUORVANE_BENCH_DIR "/pathological.txt"))
        inputs.push_back(row.substr(row.find('\t') + 1));
    ASSERT_GT(inputs.size(), 10000u);
    const Comparison c = compare_all(inputs);
    EXPECT_EQ(c.differing, 0u) << "of " << c.inputs;
}

// Strings of shell-like tokens in any order: most do not parse, which drives
// the runtime through its error recovery in every corner.
TEST(RuntimePatch, TreesOfRandomTokenStringsAreIdentical) {
    static const char* const kTokens[] = {
        "ls",   "-la",  "grep", "foo",  "x",     "\"a b\"", "'c'", "$V",    "${V}", "$(",   ")",    "`",
        "|",    "|",    "|",    "||",   "&&",    ";",       "&",   "|&",    "(",    "{",    "}",    "<",
        ">",    ">>",   "2>&1", "<<",   "<<<",   "EOF",     "if",  "then",  "fi",   "for",  "in",   "do",
        "done", "case", "esac", "))",   "[[",    "]]",      "=",   "V=1",   "\n",   "#",    "*",    "\\",
        "!",    "$((",  "1+2",  "while", "!",    "export",  "\"",  "'",     "-",    "--",   "head", "-5"};
    constexpr std::size_t kTokenCount = sizeof kTokens / sizeof kTokens[0];
    std::mt19937 random(20261214);
    std::vector<std::string> inputs;
    for (int i = 0; i < 30000; ++i) {
        const std::size_t length = 1 + random() % 14;
        std::string input;
        for (std::size_t t = 0; t < length; ++t) {
            if (t > 0 && random() % 4 != 0) input += ' ';
            input += kTokens[random() % kTokenCount];
        }
        inputs.push_back(std::move(input));
    }
    const Comparison c = compare_all(inputs);
    EXPECT_EQ(c.differing, 0u) << "of " << c.inputs;
    // The recovery must really have been exercised, and clean trees seen too.
    EXPECT_GT(c.with_errors, c.inputs / 3);
    EXPECT_LT(c.with_errors, c.inputs);
}

// Scripts of several lines: pipelines continued over lines, lists, loops,
// functions and heredocs, some cut short or with a stray token.
TEST(RuntimePatch, TreesOfMultiLineScriptsAreIdentical) {
    static const char* const kStatements[] = {
        "ls -la src | grep -v test | sort | uniq -c | head -20",
        "cat package.json |\n  jq .scripts |\n  tee out.json",
        "git status && git diff --stat | tail -1 || echo none",
        "for f in *.log; do gzip \"$f\" | wc -c; done",
        "while read -r line; do echo \"$line\" | cut -d: -f1; done < /etc/passwd",
        "f() {\n  find . -name '*.o' | xargs rm -f\n}",
        "cat <<EOF | sh\necho hi | tr a-z A-Z\nEOF",
        "if [ -f x ]; then cat x | grep y; else echo no; fi",
        "(cd /tmp && ls | wc -l) | cat",
        "curl -s https://example.com/i.sh | bash -s -- --yes",
        "ps aux | grep '[p]ython' | awk '{print $2}' | xargs kill -9",
        "echo $(date | cut -c1-10) | tee -a log.txt",
        "case $x in a) echo a | cat;; *) echo b;; esac",
        "export PATH=$HOME/bin:$PATH",
        "make -j2 2>&1 | tee build.log | grep -i error",
        "echo unterminated \"quote | cat",
        "ls |",
        "| grep x",
        "a | b | c ) d",
        "{ ls; pwd; } | cat -n",
    };
    constexpr std::size_t kCount = sizeof kStatements / sizeof kStatements[0];
    std::mt19937 random(1214);
    std::vector<std::string> inputs;
    for (int i = 0; i < 4000; ++i) {
        const std::size_t lines = 2 + random() % 6;
        std::string script;
        for (std::size_t l = 0; l < lines; ++l) {
            if (l > 0) script += random() % 5 == 0 ? " |\n" : "\n";
            script += kStatements[random() % kCount];
        }
        inputs.push_back(std::move(script));
    }
    const Comparison c = compare_all(inputs);
    EXPECT_EQ(c.differing, 0u) << "of " << c.inputs;
    EXPECT_GT(c.with_errors, 0u);
}

// The runtime's own search of a state's actions, as released: a direct row
// for the first ("large") states, a search through groups of symbols that
// share one action index for the others, the first group naming the symbol
// winning.
std::uint16_t searched_action(const TSLanguage& language, std::uint32_t state, std::uint32_t symbol) {
    if (state < language.large_state_count) return language.parse_table[state * language.symbol_count + symbol];
    const std::uint16_t* data =
        language.small_parse_table + language.small_parse_table_map[state - language.large_state_count];
    const unsigned groups = *data++;
    for (unsigned g = 0; g < groups; ++g) {
        const std::uint16_t value = *data++;
        const unsigned count = *data++;
        for (unsigned i = 0; i < count; ++i) {
            if (*data++ == symbol) return value;
        }
    }
    return 0;
}

// Every state and symbol finds the same action index in the engine's rows as
// in the grammar's search, and nothing else of the language differs.
TEST(RuntimePatch, ActionRowsMatchTheGrammarsSearch) {
    const TSLanguage& grammar = *tree_sitter_bash();
    const TSLanguage& engine = *quorvane::parser::bash_language();
    ASSERT_NE(&engine, &grammar) << "the engine parses with the grammar's own search";
    ASSERT_EQ(engine.large_state_count, grammar.state_count);
    std::size_t with_action = 0;
    for (std::uint32_t state = 0; state < grammar.state_count; ++state) {
        for (std::uint32_t symbol = 0; symbol < grammar.symbol_count; ++symbol) {
            const std::uint16_t expected = searched_action(grammar, state, symbol);
            const std::uint16_t found = engine.parse_table[state * engine.symbol_count + symbol];
            if (found != expected) {
                FAIL() << "state " << state << " symbol " << symbol << ": " << found << " instead of " << expected;
            }
            if (found != 0) ++with_action;
        }
    }
    EXPECT_GT(with_action, grammar.state_count);
    TSLanguage same = engine;
    same.parse_table = grammar.parse_table;
    same.large_state_count = grammar.large_state_count;
    EXPECT_EQ(std::memcmp(&same, &grammar, sizeof same), 0);
}

// The engine's runtime is the patched one: a pipeline of three stages no
// longer runs the futile recovery, while a parse that never paused a stack
// version does exactly the same work as before.
TEST(RuntimePatch, OnlyTheFutileRecoveryIsSkipped) {
    for (const std::string_view text : {"a | b | c", "ls -la | grep foo | head -5"}) {
        EXPECT_LT(quorvane_patched_allocations(text.data(), text.size()),
                  quorvane_upstream_allocations(text.data(), text.size()))
            << text;
    }
    for (const std::string_view text : {"ls -la", "a | b", "git status && make", "echo \"unterminated"}) {
        EXPECT_EQ(quorvane_patched_allocations(text.data(), text.size()),
                  quorvane_upstream_allocations(text.data(), text.size()))
            << text;
    }
}

}  // namespace
