// Placeholder until path classification lands.
#include "quorvane/context.hpp"

namespace quorvane {

// Answers path queries without reading any structure in the path: texts come back unchanged, scope
// is fixed, no path counts as sensitive, and context points depend only on whether a context was
// passed.
std::string normalize_path(std::string_view path) { return std::string(path); }
PathScope classify_scope(std::string_view, const AnalysisContext*) { return PathScope::SingleFile; }
std::optional<SensitivityMatch> lookup_sensitivity(std::string_view) noexcept { return std::nullopt; }
bool glob_match(std::string_view text, std::string_view pattern) noexcept { return text == pattern; }
std::string resolve_path(std::string_view path, const AnalysisContext&) { return std::string(path); }
std::int16_t path_context_weight(std::string_view, Intent, const AnalysisContext* context) {
    return context ? 0 : 5;
}

}  // namespace quorvane
