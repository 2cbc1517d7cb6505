// The MITRE ATT&CK technique catalogue: the name and tactic of each technique
// an analysis may report. Ids found nowhere here are reported by id alone.
#include <algorithm>
#include <array>

#include "rules/rules.hpp"

namespace quorvane {
namespace {

// Holds a constant catalogue that can be read whole, in row order, or searched for one id. Both
// ways in refer to the same static rows, so nothing is copied and results stay valid for the whole
// run. The search relies on ids being unique, which is proved while compiling.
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

constexpr bool rows_complete_and_ids_unique() {
    for (std::size_t i = 0; i < kTechniques.size(); ++i) {
        const Technique& row = kTechniques[i];
        if (row.id.empty() || row.name.empty() || row.tactic.empty()) return false;
        // Compares only with earlier rows, so each pair is tested once and a row never meets
        // itself: row 0 has no comparison, row 2 is held against rows 0 and 1.
        for (std::size_t k = 0; k < i; ++k) {
            if (kTechniques[k].id == row.id) return false;
        }
    }
    return true;
}
static_assert(rows_complete_and_ids_unique(), "every technique needs an id of its own, a name and a tactic");

}  // namespace

std::span<const Technique> technique_table() noexcept { return kTechniques; }

// Whole ids are compared, with no fallback from a sub-technique to its parent or back: "T1027" and
// "T1027.010" find separate rows, while "T1059" gives null although "T1059.004" is listed.
const Technique* lookup_technique(std::string_view id) noexcept {
    const auto it =
        std::find_if(kTechniques.begin(), kTechniques.end(), [&](const Technique& t) { return t.id == id; });
    // The end test has to come before the dereference, since the end iterator refers to no row.
    return it == kTechniques.end() ? nullptr : &*it;
}

}  // namespace quorvane
