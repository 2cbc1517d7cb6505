// The shortcuts taken for speed give exactly the answers of the plain
// evaluation: the injection rules' byte prefilter, the sensitive-path table's
// last-byte check, the lower-cased window after a bar, and the JSON string
// writer's eight-byte steps over plain ASCII.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "context/context.hpp"
#include "quorvane/json.hpp"
#include "rules/injection_detail.hpp"
#include "rules/rules.hpp"
#include "rules/text_scan.hpp"

namespace quorvane {
namespace {

using namespace std::string_view_literals;

// Texts made of random runs of the given pieces, the same on every run.
std::vector<std::string> random_texts(const std::vector<std::string_view>& pieces, std::size_t count,
                                      std::size_t max_pieces) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<std::size_t> length(1, max_pieces);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) text.append(pieces[pick(random)]);
        texts.push_back(std::move(text));
    }
    return texts;
}

std::vector<std::string_view> names(const PatternMatches& matches) {
    std::vector<std::string_view> out;
    for (const PatternMatch& match : matches) out.push_back(match.name);
    return out;
}

TEST(Shortcuts, InjectionPrefilterSkipsOnlyRulesThatCannotMatch) {
    // Every spelling the rules look for, near misses, and bytes of all kinds.
    const std::vector<std::string_view> pieces = {
        "$(", "$((", "`", "<(", ">(", "${", "$IFS", "${IFS", "$'", "$\"", "$", "(", ")", "<", ">", "{a,b}", "{", "}",
        ",", "\v", "\f", "\t", "\n", "\r", " ", "\xC2\xA0", "\xC2\x85", "\xE1\x9A\x80", "\xE2\x80\x83", "\xE2\x80\xA8",
        "\xE2\x81\x9F", "\xE3\x80\x80", "\xE2\x80\x8B", "\x01", "\x08", "\x0E", "\x1F", "\x7F", "\0"sv, "\\;", "\\|",
        "\\&", "\\x41", "\\u0041", "\\", "/proc/self/environ", "/proc/1/environ", "/proc/", "/environ",
        "/dev/tcp/", "/dev/udp/", "base64", "b64", "|", "eval ", " eval ", "eval", "source ", " source ", ". /",
        " . /", ".", "LD_PRELOAD", "LD_LIBRARY_PATH", "PATH=", "$PATH", "PATH=/tmp", "PATH=/var", "HISTFILE",
        ".bash_history", "HISTSIZE=0", "| bash", "|sh", "| PYTHON3", "|Node", "\xE2\x84\xAA" "sh", "\xC4\xB0",
        "\xC3\xA9", "\xFF", "\xE2\x84", "x", "ls -la", "-rf", "a/b",
    };
    for (const std::string& text : random_texts(pieces, 40000, 6)) {
        ASSERT_EQ(names(match_injection_rules(text)), names(detail::match_injection_rules_testing_every_rule(text)))
            << ::testing::PrintToString(text);
    }
}

int severity_rank(Sensitivity sensitivity) {
    switch (sensitivity) {
        case Sensitivity::Normal: return 0;
        case Sensitivity::Config: return 10;
        case Sensitivity::System: return 20;
        case Sensitivity::Secrets: return 25;
        case Sensitivity::Protected: return 25;
    }
    return 0;
}

// Every row tried with glob_match alone, as the table is described.
std::optional<SensitivityMatch> sensitivity_by_plain_scan(std::string_view path) {
    while (path.starts_with("./")) path.remove_prefix(2);
    const std::size_t slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const PathRule* best = nullptr;
    for (const PathRule& rule : sensitive_path_table()) {
        const std::string_view p = rule.pattern;
        bool match = false;
        if (p.front() == '/') match = glob_match(path, p);
        else if (p.find('/') != std::string_view::npos) match = path.ends_with(p) || glob_match(path, p);
        else match = glob_match(last, p);
        if (match && (best == nullptr || severity_rank(rule.sensitivity) > severity_rank(best->sensitivity)))
            best = &rule;
    }
    if (best == nullptr) return std::nullopt;
    return SensitivityMatch{best->sensitivity, best->description};
}

TEST(Shortcuts, SensitivePathLastByteCheckRejectsOnlyNonMatches) {
    std::vector<std::string_view> pieces = {"./", "/", "~/", "a", "x/", ".", "*", "?", "", ".bak", "-", "'", "\""};
    std::vector<std::string> spelled;  // each pattern with its "*" filled in three ways
    for (const PathRule& rule : sensitive_path_table()) {
        for (const std::string_view fill : {"", "x", "a/b"}) {
            std::string text;
            for (const char c : rule.pattern) {
                if (c == '*') text.append(fill);
                else text.push_back(c);
            }
            spelled.push_back(std::move(text));
        }
        spelled.emplace_back(rule.pattern);
    }
    for (const std::string& text : spelled) pieces.push_back(text);
    for (const std::string& path : random_texts(pieces, 40000, 4)) {
        const auto fast = lookup_sensitivity(path);
        const auto plain = sensitivity_by_plain_scan(path);
        ASSERT_EQ(fast.has_value(), plain.has_value()) << path;
        if (!fast) continue;
        ASSERT_EQ(fast->sensitivity, plain->sensitivity) << path;
        ASSERT_EQ(fast->description, plain->description) << path;
    }
}

TEST(Shortcuts, LowerCasedWindowIsWhatAsciiSeesOfTheLowerCasedText) {
    // Upper case that lower-cases to ASCII (Kelvin sign), to two code points
    // (dotted capital I), context-dependent sigma, ill-formed and truncated
    // sequences.
    const std::vector<std::string_view> pieces = {
        "A", "z", "|", " ", "SH", "\xE2\x84\xAA", "\xC4\xB0", "\xCE\xA3", "\xCE\xA3 ", "\xC3\x89", "\xFF", "\xE2\x84",
        "\xED\xA0\x80", "\xF0\x9F\x98\x80", "\xC2\xA0", "\x80", "9",
    };
    for (const std::string& text : random_texts(pieces, 4000, 8)) {
        for (std::size_t at = 0; at <= text.size(); ++at) {
            std::string lowered;
            text_scan::to_lower(std::string_view(text).substr(at), lowered);
            for (char& c : lowered)
                if (static_cast<unsigned char>(c) >= 0x80) c = '\x80';
            char window[9];
            const std::size_t length = text_scan::lower_ascii_prefix(text, at, window, sizeof window);
            ASSERT_EQ(std::string_view(window, length), std::string_view(lowered).substr(0, sizeof window))
                << ::testing::PrintToString(text) << " at " << at;
        }
    }
}

TEST(Shortcuts, LongestInterpreterNamesAfterABarInNonAsciiText) {
    // The window after a bar holds a space and the longest name.
    for (const std::string_view text : {"\xC3\xA9 | PYTHON3"sv, "\xC3\xA9 |python3"sv, "\xC3\xA9 | NodeJS -e x"sv}) {
        EXPECT_EQ(names(match_injection_rules(text)), std::vector<std::string_view>{"pipe_to_shell"})
            << ::testing::PrintToString(std::string(text));
    }
    EXPECT_EQ(names(match_injection_rules("\xC3\xA9 |  bash")), std::vector<std::string_view>{});  // two spaces
}

std::string json_quoted(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

TEST(Shortcuts, JsonStringWordStepsWriteWhatByteStepsWrite) {
    // Cut before ASCII bytes into pieces shorter than eight bytes, a text is
    // written byte by byte; whole, it goes eight bytes at a time where it
    // can. Both must give the same text between the quotes.
    std::vector<std::string_view> pieces = {
        "abcdefgh", "ABCDEFGHIJKLMNOP", " ", "~", "!", "/", "\\", "\"", "\x1F", "\x7F", "\0"sv, "\t", "\n", "\x01",
        "\xC3\xA9", "\xE2\x84\xAA", "\xF0\x9F\x98\x80", "\x80", "\xFF", "\xE2\x84", "\xED\xA0\x80", "\xC0\xAF",
        "0123456789", "_-+=:;,.", "{}[]()<>", "`$'",
    };
    for (const std::string& text : random_texts(pieces, 20000, 10)) {
        std::string bytewise;
        std::size_t start = 0;
        for (std::size_t i = 1; i <= text.size(); ++i) {
            const bool ascii_next = i == text.size() || static_cast<unsigned char>(text[i]) < 0x80;
            if (ascii_next && (i - start >= 4 || i == text.size())) {
                const std::string piece = json_quoted(std::string_view(text).substr(start, i - start));
                bytewise.append(piece, 1, piece.size() - 2);
                start = i;
            }
        }
        ASSERT_EQ(json_quoted(text), "\"" + bytewise + "\"") << ::testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace quorvane
