// The scan's internal steps: the finding kind of a decided command, stable
// fingerprints, and the walk over files.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/scan.hpp"

namespace quorvane::scan {

std::optional<FindingKind> finding_kind_of(const AnalysisResult& analysis, const DecisionResult& decision);

// 16 hexadecimal digits over the rule, the file's path in the repository,
// the text with its white space runs made one space, and how many equal ones
// came before it in the file: no line number, so that edits elsewhere leave it
// alone.
std::string fingerprint(std::string_view rule_id, std::string_view relative_path, std::string_view text,
                        std::size_t occurrence);

// The text with runs of white space made one space and the ends trimmed.
std::string normalized_text(std::string_view text);

struct WalkedFile {
    std::string path;           // to open and to show
    std::string relative_path;  // to the repository root
};

struct WalkCallbacks {
    std::function<void(const WalkedFile&)> file;
    std::function<void(std::string_view path, std::string_view message)> problem;
};

// The path made absolute, "." and ".." resolved in its text.
std::string absolute_path(std::string_view path);

// Walks one path (a file or a directory) under its repository root.
void walk_path(const std::string& path, const std::string& root, const ScanOptions& options,
               const WalkCallbacks& callbacks);

}  // namespace quorvane::scan
