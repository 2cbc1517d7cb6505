// What the caller's context says about a path: normalisation, scope,
// sensitivity from the built-in sensitive-path table, and context points.
// Everything works on path texts; nothing touches the file system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorvane/context.hpp"
#include "quorvane/model.hpp"

namespace quorvane {

struct SensitivityMatch {
    Sensitivity sensitivity;
    std::string_view description;
};

std::string normalize_path(std::string_view path);
PathScope classify_scope(std::string_view path, const AnalysisContext* context);
// The most severe row of the sensitive-path table that matches the path, the
// earlier row among equally severe ones.
std::optional<SensitivityMatch> lookup_sensitivity(std::string_view path) noexcept;
bool glob_match(std::string_view text, std::string_view pattern) noexcept;
// The path made absolute against cwd (or project_root) when it is relative.
std::string resolve_path(std::string_view path, const AnalysisContext& context);
std::int16_t path_context_weight(std::string_view path, Intent intent, const AnalysisContext* context);

}  // namespace quorvane
