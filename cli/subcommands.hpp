// The subcommands of the quorvane command, in one table: the dispatch in
// main.cpp reads it, and so does anything that lists or suggests them. A
// first argument that is not one of these names is a command to classify.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli.hpp"

namespace quorvane::cli {

struct Subcommand {
    std::string_view name;
    int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
    std::string_view summary;           // one line, for lists of subcommands
};

// In the order the help lists them.
inline constexpr Subcommand kSubcommands[] = {
    {"decide", run_decide, "what the agent hook would answer for each command"},
    {"explain", run_explain, "how each command is scored and decided, for people"},
    {"hook", run_hook, "answers one pre-tool-use event of a coding agent"},
    {"scan", run_scan, "scans files of shell commands (CI, scripts, agent settings)"},
    {"setup", run_setup, "writes the hook into an agent client's settings"},
    {"doctor", run_doctor, "checks that each agent client would run the hook"},
    {"rules", run_rules, "rules from the audit log (rules suggest), a rule added (rules allow)"},
    {"report", run_report, "what the hook answered over the audit log, and rules to lift asks"},
    {"trust", run_trust, "lets a project's own allow rules apply"},
};

// The entry named `name`, or null.
constexpr const Subcommand* find_subcommand(std::string_view name) noexcept {
    for (const Subcommand& entry : kSubcommands)
        if (entry.name == name) return &entry;
    return nullptr;
}

// What a first argument that is not a subcommand was probably meant to be,
// or nothing: the option for "help" and "version" (--help, --version), or a
// subcommand the word misses narrowly. In lower case the word is the name,
// one edit from it (a letter missing, extra or wrong, or two neighbours
// swapped) with the name's first letter kept, or a prefix of at least four
// letters. Two edits, or a first letter changed, would catch everyday
// commands (docker for doctor, look for hook), so they do not count.
std::optional<std::string> near_subcommand(std::string_view word);

}  // namespace quorvane::cli
