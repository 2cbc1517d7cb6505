// The technique catalogue and the MITRE ATT&CK mappings of an analysis.
#include <algorithm>
#include <array>

#include "quorvane/analysis.hpp"
#include "quorvane/rules.hpp"

namespace quorvane {
namespace {

// The fields view string literals in kTechniques, so a row owns no memory and its text stays valid
// for the whole run.
struct Technique {
    std::string_view id;
    std::string_view name;
    std::string_view tactic;
};

// The count must match the rows: adding a row without raising it fails to compile, while too large
// a count leaves rows with an empty id, which a search for an empty id would then match.
constexpr std::array<Technique, 19> kTechniques{{
    {"T1059.004", "Command and Scripting Interpreter: Unix Shell", "Execution"},
    {"T1070.004", "Indicator Removal: File Deletion", "Defense Evasion"},
    {"T1204.002", "User Execution: Malicious File", "Execution"},
    {"T1132.001", "Data Encoding: Standard Encoding", "Defense Evasion"},
    {"T1074.001", "Data Staged: Local Data Staging", "Collection"},
    {"T1027.010", "Obfuscated Files: Command Obfuscation", "Defense Evasion"},
    {"T1548.001", "Abuse Elevation: Setuid and Setgid", "Privilege Escalation"},
    {"T1222.002", "File and Directory Permissions Modification: Linux", "Privilege Escalation"},
    {"T1021.004", "Remote Services: SSH", "Lateral Movement"},
    {"T1053.003", "Scheduled Task/Job: Cron", "Execution"},
    {"T1562.001", "Impair Defenses: Disable or Modify Tools", "Defense Evasion"},
    {"T1105", "Ingress Tool Transfer", "Command and Control"},
    {"T1041", "Exfiltration Over C2 Channel", "Exfiltration"},
    {"T1048", "Exfiltration Over Alternative Protocol", "Exfiltration"},
    {"T1027", "Obfuscated Files or Information", "Defense Evasion"},
    {"T1098", "Account Manipulation", "Persistence"},
    {"T1195", "Supply Chain Compromise", "Initial Access"},
    {"T1610", "Deploy Container", "Execution"},
    {"T1543", "Create or Modify System Process", "Persistence"},
}};

// The scan matches the whole id: T1027 and T1027.010 are separate rows, and T1059 finds nothing
// although T1059.004 is listed. The result points into the static table, so nobody frees it.
const Technique* find_technique(std::string_view id) noexcept {
    const auto it = std::find_if(kTechniques.begin(), kTechniques.end(),
                                 [&](const Technique& t) { return t.id == id; });
    return it == kTechniques.end() ? nullptr : &*it;
}

}  // namespace

std::string lookup_technique_name(std::string_view technique_id) {
    if (const Technique* t = find_technique(technique_id)) return std::string(t->name);
    // An id without a row still gets a readable name: T1059 becomes "MITRE ATT&CK T1059".
    std::string name = "MITRE ATT&CK ";
    name.append(technique_id);
    return name;
}

// The view refers to static text and not to the argument, so it may outlive technique_id.
std::string_view lookup_technique_tactic(std::string_view technique_id) noexcept {
    const Technique* t = find_technique(technique_id);
    return t ? t->tactic : std::string_view("Unknown");
}

// Sub-commands whose rules give T1105, T1041 and T1105 again yield two mappings, T1105 then T1041.
std::vector<MitreMapping> build_mitre_mappings(std::span<const SubCommandResult> subs) {
    std::vector<MitreMapping> mappings;
    for (const SubCommandResult& sub : subs) {
        if (!sub.executable) continue;
        const CommandRule* rule = lookup_command(command_basename(*sub.executable));
        // A command without a rule, or whose rule has no technique, adds nothing.
        if (rule == nullptr || rule->technique_id.empty()) continue;
        const std::string_view id = rule->technique_id;
        const bool seen = std::any_of(mappings.begin(), mappings.end(),
                                      [&](const MitreMapping& m) { return m.technique_id == id; });
        if (seen) continue;
        mappings.push_back({std::string(id), lookup_technique_name(id), std::string(lookup_technique_tactic(id))});
    }
    return mappings;
}

}  // namespace quorvane
