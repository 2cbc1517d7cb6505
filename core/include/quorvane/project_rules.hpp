// Project rules files: finding, reading and parsing the one rules file of a
// call, and applying its score overrides.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/context.hpp"
#include "quorvane/model.hpp"

namespace quorvane {

struct ScoreOverride {
    std::string command;  // never empty
    std::uint8_t score = 0;
    std::optional<std::string> reason;
    bool operator==(const ScoreOverride&) const = default;
};

struct AllowRule {
    std::string pattern;
    std::string reason;
    bool operator==(const AllowRule&) const = default;
};

// Same shape as a block rule; a matching command needs a person's approval.
struct AskRule {
    std::string pattern;
    std::string reason;
    std::optional<std::string> mitre;
    bool operator==(const AskRule&) const = default;
};

struct BlockRule {
    std::string pattern;
    std::string reason;
    std::optional<std::string> mitre;
    bool operator==(const BlockRule&) const = default;
};

struct CustomFlag {
    std::vector<std::string> flags;
    std::int8_t modifier = 10;
    std::string description;
    bool operator==(const CustomFlag&) const = default;
};

struct CustomCommand {
    std::string name;
    std::string intent = "execute";
    std::uint8_t base_weight = 50;
    std::string reversibility = "hard_to_reverse";
    std::optional<std::string> mitre;
    std::vector<CustomFlag> dangerous_flags;
    bool operator==(const CustomCommand&) const = default;
};

struct CustomPath {
    std::string pattern;
    std::string sensitivity = "normal";
    std::string description = "Custom path rule";
    bool operator==(const CustomPath&) const = default;
};

// Only the overrides change an analysis. The allow, ask and block patterns
// and the trusted projects are the policy rules of the decision layer; the
// custom commands and paths are loaded and kept.
struct ProjectRules {
    std::vector<ScoreOverride> overrides;
    std::vector<AllowRule> allow;
    std::vector<BlockRule> block;
    std::vector<CustomCommand> commands;
    std::vector<CustomPath> paths;
    std::vector<AskRule> ask;
    std::vector<std::string> trusted_projects;  // absolute paths
    // project_writes = "ask" | "allow", unknown = "ask" | "pass"; unset: not given.
    std::optional<bool> project_writes_ask;
    std::optional<bool> unknown_passes;
    bool operator==(const ProjectRules&) const = default;
};

// Searches the project root, then cwd, then $HOME/.config/quorvane/rules.toml;
// reads the first that exists. Nothing a file holds makes it throw: a failure
// to read or parse writes one "quorvane: ..." line to standard error and gives
// no rules. Only memory exhaustion (std::bad_alloc) reaches the caller.
std::optional<ProjectRules> load_project_rules(const AnalysisContext* context);

// The same with HOME (null: unset) and the message stream (null: none) given
// explicitly.
std::optional<ProjectRules> load_project_rules(const AnalysisContext* context, const char* home,
                                               std::FILE* errors);

// Something of a rules file that its reading ignored or replaced by a
// default: an unknown key, an entry or a field of the wrong type.
struct RulesWarning {
    std::size_t line = 0;  // 1-based line of the file
    std::string message;
    // A block or ask rule was dropped, or its pattern can never match: the
    // file protects less than its author meant.
    bool loses_rule = false;
    bool operator==(const RulesWarning&) const = default;
};

// Where and why a rules file is not valid TOML, in the reader's own words.
struct RulesSyntaxError {
    std::size_t line = 0;    // 1-based; 0 when the whole file was refused
    std::size_t column = 0;  // 1-based; 0 when unknown
    std::string message;
    bool operator==(const RulesSyntaxError&) const = default;
};

// Parses the text of a rules file; nothing when it is not valid TOML. Fields
// of the wrong type or shape are skipped or take their defaults.
std::optional<ProjectRules> parse_project_rules(std::string_view toml_text);

// The same, also listing in `warnings` (when not null), in line order, what
// the reading ignored or replaced by a default.
std::optional<ProjectRules> parse_project_rules(std::string_view toml_text, std::vector<RulesWarning>* warnings);

// The same, also giving in `error` (when not null) why a text that is not
// valid TOML was refused.
std::optional<ProjectRules> parse_project_rules(std::string_view toml_text, std::vector<RulesWarning>* warnings,
                                                RulesSyntaxError* error);

// Raises (never lowers) the score of every sub-command named by an override.
void apply_score_overrides(std::span<SubCommandResult> subs, const ProjectRules& rules);

}  // namespace quorvane
