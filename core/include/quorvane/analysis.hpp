// The analysis entry: one command string to its full analysis, the stages run
// in their fixed order (parse, per-command classification and score, score
// overrides, pipeline flow, overall score and level, risk factors, MITRE
// mappings, reason).
#pragma once

#include <string_view>

#include "quorvane/context.hpp"
#include "quorvane/levels.hpp"
#include "quorvane/model.hpp"
#include "quorvane/project_rules.hpp"

namespace quorvane {

struct ParsedCommand;  // the parser's result (core/src/parser/parser.hpp)

// Never fails for any command text; context and rules may be null.
AnalysisResult analyze(std::string_view command, const AnalysisContext* context,
                       const ProjectRules* rules);
// The same analysis of a command string that parse_command has already
// parsed (the parse's texts are views into `command`).
AnalysisResult analyze(std::string_view command, const ParsedCommand& parsed, const AnalysisContext* context,
                       const ProjectRules* rules);

}  // namespace quorvane
