// The caller's context and what it says about a path: normalisation, scope,
// sensitivity from the built-in sensitive-path table, and context points.
// Everything works on path texts; nothing touches the file system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/model.hpp"

namespace quorvane {

// No field has a default and no environment variable fills one in. An
// analysis without a context (a null pointer) differs from one with an
// empty context.
struct AnalysisContext {
    std::optional<std::string> cwd;
    std::optional<std::string> project_root;
    std::optional<std::string> home_dir;
    std::vector<std::string> protected_paths;
    bool is_zsh = false;  // the caller's shell was exactly "zsh"

    bool operator==(const AnalysisContext&) const = default;
};

// One row of the sensitive-path table.
struct PathRule {
    std::string_view pattern;
    Sensitivity sensitivity;
    std::string_view description;
};

struct SensitivityMatch {
    Sensitivity sensitivity;
    std::string_view description;
};

std::string normalize_path(std::string_view path);
PathScope classify_scope(std::string_view path, const AnalysisContext* context);
std::optional<SensitivityMatch> lookup_sensitivity(std::string_view path) noexcept;
bool glob_match(std::string_view text, std::string_view pattern) noexcept;
// The path made absolute against cwd (or project_root) when it is relative.
std::string resolve_path(std::string_view path, const AnalysisContext& context);
std::int16_t path_context_weight(std::string_view path, Intent intent, const AnalysisContext* context);

}  // namespace quorvane
