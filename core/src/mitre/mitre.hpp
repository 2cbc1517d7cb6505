// The MITRE ATT&CK mappings of an analysis: the technique ids the command
// table gives its sub-commands, named from the technique catalogue.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/model.hpp"

namespace quorvane {

// The catalogue's name and tactic of an id; "MITRE ATT&CK <id>" and
// "Unknown" for an id the catalogue lacks.
std::string lookup_technique_name(std::string_view technique_id);
std::string_view lookup_technique_tactic(std::string_view technique_id) noexcept;

// One mapping per technique id, in the order of first use.
std::vector<MitreMapping> build_mitre_mappings(std::span<const SubCommandResult> subs);

}  // namespace quorvane
