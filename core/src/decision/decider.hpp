// One decision as its stages see it: the command being decided, the trace it
// writes, and the checks of each stage (one file each under decision/).
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decision/decision_detail.hpp"
#include "decision/paths.hpp"
#include "decision/tool_model.hpp"
#include "parser/parser.hpp"
#include "policy/policy_detail.hpp"
#include "quorvane/analysis.hpp"
#include "quorvane/decision.hpp"

namespace quorvane::decision {

// Redirection targets that are not files.
inline constexpr std::string_view kStreams[] = {"/dev/null", "/dev/stdout", "/dev/stderr"};

template <typename Range>
bool contains(const Range& range, std::string_view value) {
    return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

std::string brief(std::string_view text);                      // the trace: first line, shortened

// An allow rule of the user's that spells a command out whole (its words are
// the text's words, no trailing "*") answers a guard's ask for what the
// person reviewed: the asks of guards, nested code and stretched rules in the
// entries from `first` become allows, unless an ask rule, a flow or a score
// asks among them; a deny stays. The first rule that spells the text out,
// or null (policy_rules.cpp).
bool spells_out(const PolicyRule& rule, std::string_view text);
const PolicyRule* spelling_rule(const PolicyRules& rules, std::string_view text);
void lift_reviewed_asks(std::vector<TraceEntry>& trace, std::size_t first, const PolicyRule& rule);
bool plain_name(std::string_view executable) noexcept;          // understanding commands
bool is_short_cluster(std::string_view word) noexcept;
bool word_option(std::string_view word, std::string_view spelling) noexcept;
int sensitivity_rank(Sensitivity value) noexcept;               // the guards
bool has_bare_line_break(std::string_view text) noexcept;
// Whether the construct an injection pattern names is in the command's words
// as bash reads them (pattern_readings.cpp).
bool pattern_construct_present(std::string_view pattern, const SimpleCommand& simple, std::string_view base);
bool script_shell(std::string_view base) noexcept;                // a shell whose -c operand is a script
std::string_view assigned_name(std::string_view text) noexcept;   // NAME of NAME=VALUE or NAME+=VALUE; else empty

// What one command of an analysis is, as the checks need it.
struct CommandView {
    const SimpleCommand& simple;
    const SubCommandResult& sub;
    std::string_view base;          // base name of the executable; empty without one
    std::vector<Unquoted> words;    // the arguments as the shell passes them
};

class Decider {
public:
    Decider(const AnalysisContext* context, const ProjectRules* rules, const DecisionPolicy& policy,
            std::vector<TraceEntry>& trace)
        : context_(context), rules_(rules), policy_(policy), trace_(trace) {}

    struct Outcome {
        Decision decision = Decision::Allow;
        AnalysisResult analysis;
        bool deny_score_excused = false;  // every command scoring deny-from deletes inside the project
        bool unknown_risky = false;       // a command nothing understands reaches a host, deletes or escalates
    };

    Outcome run(std::string_view text, std::uint8_t depth);

private:
    struct Level {
        std::string_view text;
        std::uint8_t depth;
        const ParsedCommand& parsed;
        const AnalysisResult& result;
        const std::vector<std::string_view>& nested_scripts;  // found in the parse when may_nest held
        std::vector<bool> data_only;                  // a data-only tool, spelled exactly
        std::vector<std::optional<Decision>> wrapped;  // the answer for a wrapper's command
        std::vector<std::string_view> subshells;       // subshells whose bodies were decided in place
        std::vector<std::vector<std::string>> reads;    // the files each command's model reads, as written
    };

    // The verdict and its trace (verdict.cpp).
    void add(const Level& level, TraceKind kind, Decision effect, std::string rule, std::string detail);
    void check_command(Level& level, std::size_t i);

    // The policy rules (policy_rules.cpp).
    // Returns whether an allow rule makes the command harmless; an allow
    // rule whose trailing "*" would cover more than it can leaves its entry
    // (ask) in `stretched`, for when nothing else allows the command.
    bool check_policy_rules(const Level& level, const SimpleCommand& simple, const SubCommandResult& sub,
                            std::optional<TraceEntry>& stretched);
    std::optional<std::uint8_t> user_floor(const SubCommandResult& sub) const;
    std::optional<std::string> allow_stretched(const PolicyRule& rule, const SimpleCommand& simple) const;
    std::optional<std::string> covered_path(std::string_view raw, bool tilde) const;

    // The guards (guards.cpp).
    // Returns the entry's detail, not added, when every hit is a command
    // substitution or a <(...) (see substitutions_are_data).
    std::string check_patterns(const Level& level, const SimpleCommand& simple, const SubCommandResult& sub);
    static bool substitutions_are_data(const SimpleCommand& simple, std::string_view base, bool understood);
    static bool transparent_wrapper(const CommandView& view);
    void check_executable_path(const Level& level, std::string_view executable);
    void check_prefix_assignments(const Level& level, const SimpleCommand& simple);
    void check_redirections(const Level& level, const SimpleCommand& simple);
    void check_written_file(const Level& level, std::string_view raw);
    // Why emptying an existing file of the project loses work (tracked_files.cpp).
    std::optional<std::string> overwrite_loses(const std::string& path);

    // Understanding commands (commands.cpp).
    bool check_guarded_options(const Level& level, const CommandView& view);
    bool option_used(const GuardedOption& row, const CommandView& view) const;
    static bool too_many_operands(std::string_view spelling, const std::vector<Unquoted>& words);
    static std::vector<std::string_view> sed_scripts(const std::vector<Unquoted>& words);
    static std::optional<std::string_view> awk_program(const std::vector<Unquoted>& words);
    static bool touches_sensitive(const SubCommandResult& sub);
    std::optional<Understanding> understand(const CommandView& view) const;
    bool directory_inside(const CommandView& view, const NamedPath& path) const;
    std::optional<std::string> globbed_options(const ToolModel& model, const CommandView& view) const;

    // Configuration the tool loads from the directory (directory_configuration.cpp):
    // why the command, understood so by its model, is not understood.
    std::optional<std::string> loaded_configuration(const CommandView& view, const Understanding& understanding) const;
    std::optional<std::string> git_start_directory(const CommandView& view, std::string& refusal) const;

    // Resolving paths (paths.cpp).
    std::optional<FileKind> protected_file(std::string_view path) const;
    bool inside_project(const Unquoted& path) const;

    // The path guards (path_guards.cpp): secrets named, files that run
    // later written, writes outside, deletes inside the project.
    void check_paths(const Level& level, const CommandView& view);
    void check_named_paths(const Level& level, const CommandView& view, const Understanding& understanding);
    void check_searched_trees(const Level& level, const CommandView& view, const Understanding& understanding);
    void check_extraction(const Level& level, const CommandView& view);
    void check_git_writes(const Level& level, const CommandView& view);
    void judge(const Level& level, std::string_view raw, PathUse use, bool tilde, const PathState& state);
    bool deletes_inside_project(const CommandView& view) const;
    void note_find_matches(const CommandView& view);
    void follow_paths(const CommandView& view);

    // Environment dumps (environment_dumps.cpp).
    void check_environment_dump(const Level& level, const CommandView& view);

    // Taint flows (flows.cpp).
    void check_flows(const Level& level);
    void check_flows_through_wrappers(const Level& level, int highest);
    static std::optional<std::string> innermost_wrapped(const SimpleCommand& simple);
    static bool receives_code(const SimpleCommand& simple, std::size_t depth);
    void check_emptied_reads(const Level& level);

    // Nested code (nested.cpp).
    void nested_in_words(Level& level, std::size_t i, const CommandView& view);
    void check_code_in_words(Level& level, const CommandView& view);
    static std::string_view slice(const std::vector<Argument>& arguments, std::size_t from, std::size_t to);
    static std::vector<std::string_view> word_texts(const std::vector<Unquoted>& words);
    // The allow rule carried to the command a runner runs: the part of the
    // rule that allowed the runner which spells that command ("uv run pytest
    // *" carries "pytest *"); it covers the commands of that one level.
    struct CarriedRule {
        std::optional<PolicyRule> rule;
        std::string from;  // the whole rule, for the trace
        std::uint8_t depth = 0;
    };
    // Carries the rule that allowed the command to its runner's command at
    // argument `at`; returns the carried rule it replaces.
    CarriedRule carry_rule(const CommandView& view, std::size_t at, std::uint8_t depth);
    void check_subshell(Level& level, const SimpleCommand& simple);
    static bool may_nest(std::string_view text, const ParsedCommand& parsed);
    void check_nested_constructs(const Level& level);
    static std::string construct_of(std::string_view text, std::string_view script);
    // `origin` says where the script came from ("sh -c", "sudo", "$(...)").
    Decision nested(const Level& level, std::string_view script, std::string origin, bool carry_paths = false);

    const PolicyRule* allowed_rule_ = nullptr;  // the allow rule that allowed the command being decided
    CarriedRule carried_;
    const AnalysisContext* context_;
    const ProjectRules* rules_;
    const DecisionPolicy& policy_;
    std::vector<TraceEntry>& trace_;
    PathState paths_;                 // where the shell stands at the command being decided
    bool find_matches_inside_ = false;  // every path find hands "{}" lies inside the project
    std::size_t paths_first_ = 0;     // the first trace entry of the command's path guards
    bool score_denies_ = false;       // the command's own score denies it (no allow rule covers it)
    // The project repository's index, read once a decision needs it.
    bool index_read_ = false;
    std::optional<std::vector<policy::GitIndexEntry>> index_;
    std::size_t excused_ = 0;         // commands whose deny-from score a delete inside excused
    std::size_t unexcused_ = 0;       // commands denied by their score
    bool unknown_risky_ = false;      // see Outcome
};

}  // namespace quorvane::decision
