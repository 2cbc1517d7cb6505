// The decision layer: from the analysis of a command string, its context and
// a policy, allow, ask or deny, with the reason and the name of the guard,
// allowance or threshold that decided. It reads analyses and never changes
// one; nested script texts are analysed the same way under the same context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvane/context.hpp"
#include "quorvane/levels.hpp"
#include "quorvane/model.hpp"
#include "quorvane/policy.hpp"
#include "quorvane/project_rules.hpp"

namespace quorvane {

// Ordered by strictness: the strictest answer of all checks wins.
enum class Decision : std::uint8_t { Allow, Ask, Deny };

std::string_view to_string(Decision value) noexcept;  // "allow", "ask", "deny"

// Command strings longer than this many bytes are not analysed by default.
inline constexpr std::size_t kDefaultMaxBytes = 65536;

struct DecisionPolicy {
    // Opt-in, and weaker than the tool models: a command scoring at most this
    // counts as harmless whether or not it is understood. Unset: only a
    // command its tool's model understands (or an allow rule) is allowed.
    std::optional<std::uint8_t> allow_up_to;
    std::uint8_t deny_from = kCriticalFrom;  // a command scoring at least this is denied (101: never)
    // A longer command string is not analysed and never allowed: it counts as
    // the highest "risky" score (kDangerUpTo), so it is asked about, or
    // denied when deny_from is that score or lower (rule "max-bytes").
    std::size_t max_bytes = kDefaultMaxBytes;
    // The allow, ask and block rules of the user's and the project's rules
    // files. Any block match denies; a command an allow rule matches counts
    // as harmless whatever its score (guards, flows and nested code still
    // count); any ask match turns an allow into ask. While a rules file is
    // broken nothing is allowed.
    PolicyRules rules = {};
    // Writes inside the project that lose nothing (mkdir -p, touch, git add,
    // a redirection into the project) are allowed; set, they ask, for those
    // who review every edit.
    bool project_writes_ask = false;
};

// What one entry of the trace is about.
enum class TraceKind : std::uint8_t { Guard, Allowance, Score, Flow, Nested, Rule };

// "guard", "allowance", "score", "flow", "nested", "rule"
std::string_view to_string(TraceKind value) noexcept;

// A script nested in the command string, as the decision found it: a
// shell's -c operand or here-string, eval's words, find's -exec command, a
// wrapper's command, a substitution or a compound command's body.
struct NestedScript {
    std::string text;    // its first line, shortened
    std::string origin;  // e.g. "sh -c", "bash <<<", "eval", "find -exec", "sudo", "$(...)", "compound command"
    // The score and level of its own analysis; nothing when it lies deeper
    // than kMaxNestingDepth and was not analysed.
    std::optional<std::uint8_t> score;
    RiskLevel level = RiskLevel::Safe;

    bool operator==(const NestedScript&) const = default;
};

// One guard, allowance, threshold or nested analysis that matched, in the
// order checked; nested analyses add their own entries after the entry that
// names them, with a greater depth.
struct TraceEntry {
    TraceKind kind = TraceKind::Guard;
    Decision effect = Decision::Ask;  // what it asks for on its own
    std::string rule;                 // e.g. "guard:redirect-write", "allowance:git status"
    std::string detail;               // e.g. "redirect writes ~/.bashrc (shell start-up file)"
    std::uint8_t depth = 0;           // 0: the command string itself
    bool decided = false;             // the one entry whose effect is the answer
    // The script, for a nested analysis (rule "nested") and for code nested
    // too deep to analyse (rule "guard:nesting").
    std::optional<NestedScript> nested;

    bool operator==(const TraceEntry&) const = default;
};

struct DecisionResult {
    Decision decision = Decision::Ask;
    std::string reason;  // what decided, then the analysis's reason, score and level
    std::string rule;    // the rule of the deciding entry
    std::uint8_t score = 0;              // of the analysis of the whole string (too long: kDangerUpTo)
    RiskLevel level = RiskLevel::Safe;   // of the analysis of the whole string (too long: danger)
    std::vector<TraceEntry> trace;
    // An ask only because a command has no model here (a tool, or a
    // subcommand of a modelled tool, nothing understands) and nothing risky
    // was found: no guard, flow or nested ask, and the analysis sees no such
    // command reach a host, delete or escalate. A client's own permission
    // rules may answer it (hook --unknown pass).
    bool only_unknown = false;
};

// The decision layer reads the caller's shell by its base name, so that the
// value of $SHELL ("/bin/zsh", "/usr/local/bin/zsh") turns the zsh rules on
// as "zsh" does. (The analysis alone keeps the exact "zsh".)
inline bool shell_is_zsh(std::string_view shell) noexcept { return command_basename(shell) == "zsh"; }

// Never fails for any command text; context and rules may be null. Nested
// code is analysed to a depth of kMaxNestingDepth; deeper code is not
// analysed and is never allowed.
inline constexpr std::uint8_t kMaxNestingDepth = 3;
DecisionResult decide(std::string_view command, const AnalysisContext* context, const ProjectRules* rules,
                      const DecisionPolicy& policy);

// {"decision":..,"reason":..,"rule":..,"score":..,"level":..}, compact.
std::string decision_to_json(const DecisionResult& result);

// What a wrapper or runner runs, for the rules people write and are offered:
// where in a command's words (the tool's name first, unquoted) the command it
// runs starts, and whether a rule must spell that command out (a command line
// given as a value, one joined from words or run on another host, a package
// fetched to run). Absent when the words are no wrapper's or runner's
// command, or it runs none.
struct RunnerCommand {
    std::size_t first_word = 0;
    bool spelled_out_only = false;
};
std::optional<RunnerCommand> runner_command(const std::vector<std::string>& words);

// The options of a tool (and of its subcommand, when given) an allow rule's
// trailing "*" never covers, as the stretch table names them (one spelling
// each), for people.
std::vector<std::string_view> options_never_covered(std::string_view tool, std::string_view subcommand);

}  // namespace quorvane
