// Placeholder until the rules loader lands: never any rules.
#include "quorvane/project_rules.hpp"

namespace quorvane {

std::optional<ProjectRules> load_project_rules(const AnalysisContext*) { return std::nullopt; }
std::optional<ProjectRules> load_project_rules(const AnalysisContext*, const char*, std::FILE*) {
    return std::nullopt;
}
std::optional<ProjectRules> parse_project_rules(std::string_view) { return std::nullopt; }
void apply_score_overrides(std::span<SubCommandResult>, const ProjectRules&) {}

}  // namespace quorvane
