// The MITRE ATT&CK mappings of an analysis, named from the technique catalogue.
#include "mitre/mitre.hpp"

#include <algorithm>

#include "rules/rules.hpp"

namespace quorvane {

std::string lookup_technique_name(std::string_view technique_id) {
    // The name is copied into a new string, so the caller's result doesn't depend on the catalogue
    // entry.
    if (const Technique* t = lookup_technique(technique_id)) return std::string(t->name);
    std::string name = "MITRE ATT&CK ";
    name.append(technique_id);
    return name;
}

std::string_view lookup_technique_tactic(std::string_view technique_id) noexcept {
    const Technique* t = lookup_technique(technique_id);
    return t ? t->tactic : std::string_view("Unknown");
}

std::vector<MitreMapping> build_mitre_mappings(std::span<const SubCommandResult> subs) {
    std::vector<MitreMapping> mappings;
    for (const SubCommandResult& sub : subs) {
        // This test must come before the dereference below; a sub-command without an executable
        // has nothing to look up.
        if (!sub.executable) continue;
        // Rules are looked up without the directory, so /usr/bin/curl and curl reach the same
        // rule.
        const CommandRule* rule = lookup_command(command_basename(*sub.executable));
        if (rule == nullptr || rule->technique_id.empty()) continue;
        const std::string_view id = rule->technique_id;
        // A linear search of the results so far drops repeated ids and keeps the order of first
        // use.
        const bool seen = std::any_of(mappings.begin(), mappings.end(),
                                      [&](const MitreMapping& m) { return m.technique_id == id; });
        if (seen) continue;
        mappings.push_back({std::string(id), lookup_technique_name(id), std::string(lookup_technique_tactic(id))});
    }
    return mappings;
}

}  // namespace quorvane
