// The shortcuts taken for speed give exactly the answers of the plain
// evaluation: the sensitive-path table's last-byte check.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/context.hpp"
#include "quorvane/rules.hpp"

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

}  // namespace
}  // namespace quorvane
