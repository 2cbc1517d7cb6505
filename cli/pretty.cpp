// The human-readable form of an analysis, and the decision's nested analysis:
//
//   critical (score 100, blocked): File deletion: targeting filesystem root, ...
//     [100] rm -rf /  delete  targets / (root)  flags -rf (+40 recursive_delete)
//     flow: sensitive_file ~/.ssh/id_rsa -> encoding base64 -> network_send (+30): ...
//
//   the decision's nested analysis (not part of the analysis above):
//     [60] bash -c "rm -rf ~"  danger  nested (sh -c)
//       [100] rm -rf ~  critical  nested (bash -c)
//
// Every text that comes from the command goes through terminal_safe.
#include <string>

#include "cli.hpp"
#include "quorvane/analysis.hpp"
#include "quorvane/decision.hpp"

namespace quorvane::cli {
namespace {

// Turns analysis results into lines of text and returns them as strings; nothing is printed here.
// pretty_form writes a headline, then one line per sub-command through append_sub_command, then
// one line per taint flow through flow_text. nested_form works separately, from the decision's
// trace. Painter decides whether colour codes are added, and the small name functions supply the
// words for flows.
std::string_view colour_of(RiskLevel level) {
    switch (level) {
        case RiskLevel::Safe: return "\x1b[32m";
        case RiskLevel::Caution: return "\x1b[33m";
        case RiskLevel::Danger: return "\x1b[31m";
        case RiskLevel::Critical: return "\x1b[1;31m";
    }
    // Reached just for a value outside the enumerators. The switch has no default, so compilers
    // that check enum switches can point out a level added later.
    return "";
}

// Carries the colour choice, so that the formatting code need not test it at each place.
class Painter {
public:
    explicit Painter(bool colour) : colour_(colour) {}
    std::string paint(std::string_view text, RiskLevel level) const {
        // With colour off the text is returned unchanged, which keeps escape codes out of piped
        // output.
        if (!colour_) return std::string(text);
        std::string out(colour_of(level));
        out.append(text);
        // The reset keeps the colour from running on into the text that follows.
        out.append("\x1b[0m");
        return out;
    }

private:
    bool colour_;
};

// Appends one indented line whose parts are separated by two spaces. The score is coloured by its
// own level, so a mild sub-command stays mild under a critical headline.
void append_sub_command(std::string& out, const SubCommandResult& sub, const Painter& painter) {
    out.append("  ");
    out.append(painter.paint("[" + std::to_string(sub.score) + "]", risk_level_for(sub.score)));
    out.push_back(' ');
    out.append(terminal_safe(sub.command));
    out.append("  ");
    if (sub.intent.empty()) out.append("unknown");
    for (std::size_t i = 0; i < sub.intent.size(); ++i) {
        if (i > 0) out.push_back(',');
        out.append(to_string(sub.intent[i]));
    }

    // A flag and not the index decides when the label is written: targets without a path are
    // skipped, so the first one printed may not be the first in the list. If none has a path, the
    // label is left out too.
    bool first = true;
    for (const TargetPath& target : sub.targets) {
        if (!target.path) continue;
        out.append(first ? "  targets " : ", ");
        first = false;
        out.append(terminal_safe(*target.path));
        out.append(" (");
        out.append(to_string(target.scope));
        // Normal sensitivity is not mentioned; any other is added after the scope, within the same
        // parentheses.
        if (target.sensitivity != Sensitivity::Normal) {
            out.append(", ");
            out.append(to_string(target.sensitivity));
        }
        out.push_back(')');
    }

    first = true;
    for (const FlagMatch& flag : sub.flags) {
        out.append(first ? "  flags " : ", ");
        first = false;
        out.append(terminal_safe(flag.flag));
        // A negative number brings its own sign, so 40 prints as "(+40" and -10 as "(-10".
        out.append(flag.modifier >= 0 ? " (+" : " (");
        out.append(std::to_string(flag.modifier));
        out.push_back(' ');
        out.append(to_string(flag.risk_factor));
        out.push_back(')');
    }
    out.push_back('\n');
}

std::string_view source_name(TaintSourceType type) {
    switch (type) {
        case TaintSourceType::SensitiveFile: return "sensitive_file";
        case TaintSourceType::EnvironmentVar: return "environment_var";
        case TaintSourceType::CommandOutput: return "command_output";
        case TaintSourceType::Stdin: return "stdin";
    }
    return "";
}

std::string_view sink_name(TaintSinkType type) {
    switch (type) {
        case TaintSinkType::NetworkSend: return "network_send";
        case TaintSinkType::FileWrite: return "file_write";
        case TaintSinkType::Execution: return "execution";
        case TaintSinkType::Display: return "display";
    }
    return "";
}

std::string_view propagator_name(PropagatorType type) {
    switch (type) {
        case PropagatorType::Passthrough: return "passthrough";
        case PropagatorType::Encoding: return "encoding";
        case PropagatorType::Filtering: return "filtering";
        case PropagatorType::Aggregation: return "aggregation";
    }
    return "";
}

}  // namespace

// Gives code outside this file the same colours without exposing Painter.
std::string paint(std::string_view text, RiskLevel level, bool colour) { return Painter(colour).paint(text, level); }

// Returns the flow without indentation or line end, which the caller adds. A flow from stdin into
// a file out.txt with escalation 20 begins "stdin -> file_write out.txt (+20): ", followed by the
// reason.
std::string flow_text(const TaintFlow& flow) {
    std::string out;
    out.append(source_name(flow.source.type));
    if (flow.source.type == TaintSourceType::SensitiveFile) {
        out.push_back(' ');
        out.append(terminal_safe(flow.source.path));
    }
    // Propagators are printed in stored order, between source and sink. Encoding alone also names
    // its method.
    for (const Propagator& propagator : flow.propagators) {
        out.append(" -> ");
        out.append(propagator_name(propagator.type));
        if (propagator.type == PropagatorType::Encoding) {
            out.push_back(' ');
            out.append(terminal_safe(propagator.method));
        }
    }
    out.append(" -> ");
    out.append(sink_name(flow.sink.type));
    if (flow.sink.type == TaintSinkType::FileWrite) {
        out.push_back(' ');
        out.append(terminal_safe(flow.sink.path));
    }
    out.append(" (+");
    out.append(std::to_string(flow.escalation));
    out.append("): ");
    out.append(terminal_safe(flow.escalation_reason));
    return out;
}

// Only the level word and the scores are coloured. Without a pipeline_flow the text ends after the
// sub-commands.
std::string pretty_form(const AnalysisResult& result, bool colour) {
    const Painter painter(colour);
    std::string out = painter.paint(to_string(result.level), result.level);
    out.append(" (score ");
    out.append(std::to_string(result.score));
    out.append(", ");
    out.append(to_string(result.quick_decision));
    out.append("): ");
    out.append(terminal_safe(result.reason));
    out.push_back('\n');
    for (const SubCommandResult& sub : result.sub_commands) append_sub_command(out, sub, painter);
    if (result.pipeline_flow)
        for (const TaintFlow& flow : result.pipeline_flow->taint_flows) out.append("  flow: " + flow_text(flow) + "\n");
    return out;
}

// Returns an empty string when no trace entry holds a nested script, so a caller can append the
// result unconditionally.
std::string nested_form(const std::vector<TraceEntry>& trace, bool colour) {
    const Painter painter(colour);
    std::string out;
    for (const TraceEntry& entry : trace) {
        if (!entry.nested) continue;
        // The output is still empty at the first nested entry, so the heading appears once.
        if (out.empty()) out.append("  the decision's nested analysis (not part of the analysis above):\n");
        const NestedScript& script = *entry.nested;
        // Depth 0 is indented by 4 spaces, depth 1 by 6 and depth 2 by 8. The cast needs a depth
        // that is not negative.
        out.append(4 + 2 * static_cast<std::size_t>(entry.depth), ' ');
        // A missing score marks a script that was not analysed; it is still listed, with "[-]" in
        // place of a number.
        if (script.score) {
            out.append(painter.paint("[" + std::to_string(*script.score) + "]", script.level));
            out.push_back(' ');
            out.append(terminal_safe(script.text));
            out.append("  ");
            out.append(to_string(script.level));
        } else {
            out.append("[-] ");
            out.append(terminal_safe(script.text));
            out.append("  not analysed (nested deeper than " + std::to_string(kMaxNestingDepth) + " levels)");
        }
        out.append("  nested (");
        out.append(terminal_safe(script.origin));
        out.append(")\n");
    }
    return out;
}

}  // namespace quorvane::cli
