// Score overrides: a floor for the score of every sub-command whose base
// name an override entry names. A rules file can raise scores, never lower
// them.
#include <algorithm>
#include <cstdint>

#include "quorvane/project_rules.hpp"

namespace quorvane {

void apply_score_overrides(std::span<SubCommandResult> subs, const ProjectRules& rules) {
    for (SubCommandResult& sub : subs) {
        if (!sub.executable) continue;
        const std::string_view name = command_basename(*sub.executable);
        // The first entry in file order decides; later ones for the same
        // name are never used.
        const auto entry = std::find_if(rules.overrides.begin(), rules.overrides.end(),
                                        [name](const ScoreOverride& o) { return o.command == name; });
        if (entry != rules.overrides.end())
            sub.score = std::max(sub.score, std::min<std::uint8_t>(entry->score, 100));
    }
}

}  // namespace quorvane
