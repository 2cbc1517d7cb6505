// The caller's context of an analysis.
#pragma once

#include <optional>
#include <string>
#include <vector>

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

}  // namespace quorvane
