// Policy rules of the decision layer: "allow", "ask" and "block" patterns of
// the user's rules file and of the project's, and how they match a command.
//
// A pattern is a list of words split at white space; a last word "*" stands
// for any further words (none included). Block and ask rules match strictly,
// so that a command cannot slip past them: the first word against the base
// name of the executable, the other words in order anywhere among the later
// words, also after stripping wrapper commands (sudo, env, timeout, ...).
// Allow rules match exactly: the executable as written, then word for word.
//
// The user's file is trusted. The project's file comes with the repository:
// its block and ask rules always apply, its allow rules only in a project
// the user's file lists under trusted_projects.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/context.hpp"
#include "quorvane/project_rules.hpp"

namespace quorvane {

enum class RuleAction : std::uint8_t { Allow, Ask, Block };
enum class RuleLayer : std::uint8_t { User, Project };

std::string_view to_string(RuleAction action) noexcept;  // "allow", "ask", "block"
std::string_view to_string(RuleLayer layer) noexcept;    // "user", "project"

struct PolicyRule {
    RuleAction action = RuleAction::Block;
    RuleLayer layer = RuleLayer::User;
    std::string pattern;
    std::string reason;
    bool operator==(const PolicyRule&) const = default;
};

// The rules that apply to one decision.
struct PolicyRules {
    // Block rules, then ask rules, then allow rules; in each, the user's
    // before the project's, each in file order.
    std::vector<PolicyRule> rules;
    // Rules files that exist but could not be read or parsed: none of their
    // rules apply, so nothing may be allowed while any is listed.
    std::vector<std::string> broken_files;
    // The project's allow rules that were left out because the project is
    // not trusted: their number, and the rules (an ask they would have
    // answered says so).
    std::size_t untrusted_allows = 0;
    std::vector<PolicyRule> untrusted_allow_rules;
    // The score overrides of the user's file when the analysis read another
    // file (the project's): the decision takes a command's score as at least
    // the floor its name has here, so a project's file never lowers them.
    std::vector<ScoreOverride> user_floors;
    // The hooks directory the project's git configuration names in
    // core.hooksPath (absolute), read with the rules files: git runs the
    // hooks there, so a write into it is denied as one into .git/hooks.
    std::optional<std::string> hooks_directory;
    // project_writes = "ask" in either file (the stricter answer), and
    // unknown = "pass" in the user's file (a project cannot hand its asks to
    // the agent's own rules).
    bool project_writes_ask = false;
    bool unknown_passes = false;
    // The repository has a hook run when the index or a ref changes
    // (.git/hooks/post-index-change, ...): git add and git stash run it.
    bool index_hooks = false;
    bool operator==(const PolicyRules&) const = default;
};

// Whether a rule's pattern matches one (sub-)command, given its text and its
// executable as the parse found them. The text is split into words as the
// dangerous-flag tokens are (command_tokens). Block and ask patterns match strictly,
// allow patterns exactly.
bool strict_pattern_matches(std::string_view pattern, std::string_view command_text,
                            std::optional<std::string_view> executable);
bool exact_pattern_matches(std::string_view pattern, std::string_view command_text,
                           std::optional<std::string_view> executable);
bool rule_matches(const PolicyRule& rule, std::string_view command_text, std::optional<std::string_view> executable);

// The first rule of the action that matches the command, or null.
const PolicyRule* first_matching_rule(const PolicyRules& rules, RuleAction action, std::string_view command_text,
                                      std::optional<std::string_view> executable);

// Whether the user's trusted_projects trust the project whose root is
// `project_root`. An entry trusts the project whose root is that directory;
// an entry "DIR/*" every project directly under DIR, "DIR/**" DIR and every
// project at any depth below it (except one named like a dependency
// directory, node_modules, vendor, ..., or inside one). A repository nested
// in a trusted project has a root of its own and is trusted only through
// "**". An entry starting with "~/" or "$HOME/" is under `home` (none: the
// entry trusts nothing). Both sides are compared as absolute paths with "."
// and ".." resolved, and also with symbolic links resolved where they exist.
bool project_is_trusted(std::span<const std::string> trusted_projects, std::string_view project_root,
                        std::optional<std::string_view> home = std::nullopt);

// The project root of a decision: `named` when given and not empty (the
// --project-root option, the agent's project directory, the caller's
// project_root); else the nearest of `cwd` and its ancestors holding ".git";
// else `cwd`. A directory inside a dependency directory of a repository
// (node_modules, vendor, .venv, site-packages, third_party, ...) never
// becomes the root: the search starts above the outermost such directory.
// Absent when neither is given.
std::optional<std::string> find_project_root(std::optional<std::string_view> named,
                                             std::optional<std::string_view> cwd);

// The context of a decision completed as the hook completes an event's, for
// the entry points that take a context from a person or a program (decide,
// explain, the module): a relative cwd or project root is taken against the
// process's working directory ("." and ".." resolved on the text); a missing
// root is find_project_root's for `agent_directory` and the cwd; a missing
// home directory is user_home_directory(home).
void complete_decision_context(AnalysisContext& context, std::optional<std::string_view> agent_directory,
                               const char* home);

// The ".quorvane.toml" files of `cwd` and the directories between it and
// `root` (the root's own excluded): the policy layers read only the root's.
std::vector<std::string> ignored_project_files(std::string_view cwd, std::string_view root);

// The rules of the two layers (either may be absent) for a decision in the
// project at `project_root`.
PolicyRules combine_policy_layers(const ProjectRules* user, const ProjectRules* project,
                                  std::optional<std::string_view> project_root,
                                  std::optional<std::string_view> home = std::nullopt);

// What a decision reads from the rules files: the analysis's rules (the one
// file the analysis searches for, as load_project_rules finds it) and the
// policy rules of both layers.
struct DecisionRules {
    std::optional<ProjectRules> analysis;
    PolicyRules policy;
    std::optional<std::string> project_root;  // whose .quorvane.toml is the project layer
    std::vector<std::string> ignored_files;   // .quorvane.toml files below the root, not read
};

// Reads the project's file (ROOT/.quorvane.toml, ROOT as find_project_root
// gives it for the context's project_root and cwd) and the user's
// ($HOME/.config/quorvane/rules.toml); each file is read at most once.
// Failures are reported as load_project_rules reports them, followed by the
// place and the TOML reader's words for a syntax error and a line saying that
// the file's rules, its block rules included, are not applied; what a file
// holds that is ignored is reported once as a warning with the file and the
// line, and a file that loses a block or ask rule so counts as broken. A
// `home` that is empty or not an absolute path is not used: the home
// directory of the user database is, with a warning. `home` null: no user
// file; `errors` null: nothing is written.
DecisionRules load_decision_rules(const AnalysisContext* context, const char* home, std::FILE* errors);
DecisionRules load_decision_rules(const AnalysisContext* context);  // HOME and standard error

// The home directory a HOME value names: the value when it is an absolute
// path; the user database's entry for this user when it is empty or relative
// (it would name a directory of wherever the agent works). Absent when `home`
// is null or not UTF-8, or the database has no entry. The user's rules file
// and the home of a hook's or decide's context are both taken from it.
std::optional<std::string> user_home_directory(const char* home);

}  // namespace quorvane
