// Taint flow across the sub-commands of one command string: which commands
// produce data worth protecting or not to be trusted, which ones send it out,
// run it or write it, and which flow rule each such pair falls under.
#include "pipeline/pipeline.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/rules.hpp"

namespace quorvane {
namespace {

// Every encoding step is reported under this one method.
constexpr std::string_view kEncodingMethod = "base64";

bool named_in(const SubCommandResult& sub, std::span<const NameRow> names) noexcept {
    return sub.executable && names_contain(names, command_basename(*sub.executable));
}

bool has_intent(const SubCommandResult& sub, Intent intent) noexcept {
    return std::find(sub.intent.begin(), sub.intent.end(), intent) != sub.intent.end();
}

std::optional<SourceKind> classify_source(const SubCommandResult& sub) noexcept {
    const bool reads = has_intent(sub, Intent::Read);
    if (reads && std::any_of(sub.targets.begin(), sub.targets.end(), [](const TargetPath& t) {
            return t.sensitivity == Sensitivity::System || t.sensitivity == Sensitivity::Secrets ||
                   t.sensitivity == Sensitivity::Protected;
        }))
        return SourceKind::SensitiveFile;
    if (has_intent(sub, Intent::EnvModify)) return SourceKind::EnvVar;
    const std::string_view text = sub.command;
    if (text.find("printenv") != std::string_view::npos || text.find('$') != std::string_view::npos)
        return SourceKind::EnvVar;
    if (has_intent(sub, Intent::Network) && named_in(sub, download_command_table()) &&
        std::find(sub.risk_factors.begin(), sub.risk_factors.end(), RiskFactor::NetworkExfiltration) ==
            sub.risk_factors.end())
        return SourceKind::NetworkDownload;
    if (reads || has_intent(sub, Intent::Search) || has_intent(sub, Intent::Info)) return SourceKind::AnyRead;
    return std::nullopt;
}

std::optional<SinkKind> classify_sink(const SubCommandResult& sub) noexcept {
    if (has_intent(sub, Intent::Execute)) return SinkKind::Execution;
    if (has_intent(sub, Intent::Network)) {
        if (std::any_of(sub.flags.begin(), sub.flags.end(),
                        [](const FlagMatch& f) { return f.risk_factor == RiskFactor::NetworkExfiltration; }))
            return SinkKind::NetworkSend;
        if (named_in(sub, network_send_command_table())) return SinkKind::NetworkSend;
    }
    if (has_intent(sub, Intent::Write)) return SinkKind::FileWrite;
    return std::nullopt;
}

std::string first_path(const SubCommandResult& sub) {
    for (const TargetPath& target : sub.targets)
        if (target.path) return *target.path;
    return {};
}

CompoundOperator flow_type_of(std::span<const ShellOperator> operators) noexcept {
    if (operators.empty()) return CompoundOperator::Pipe;
    std::array<bool, 4> seen{};  // Pipe, And, Or, Sequence
    for (const ShellOperator op : operators) {
        switch (op) {
            case ShellOperator::Pipe: seen[0] = true; break;
            case ShellOperator::And: seen[1] = true; break;
            case ShellOperator::Or: seen[2] = true; break;
            case ShellOperator::Sequence: seen[3] = true; break;
            case ShellOperator::Background: break;
        }
    }
    const auto kinds = std::count(seen.begin(), seen.end(), true);
    if (kinds >= 2) return CompoundOperator::Mixed;
    if (seen[0]) return CompoundOperator::Pipe;
    if (seen[1]) return CompoundOperator::And;
    if (seen[2]) return CompoundOperator::Or;
    return CompoundOperator::Sequence;  // a sequence, or only background jobs
}

TaintFlow build_flow(const SubCommandResult& from, SourceKind source, const SubCommandResult& to, SinkKind sink,
                     const FlowRule& rule, bool encoded, bool adjacent) {
    TaintFlow flow;
    switch (source) {
        case SourceKind::SensitiveFile: flow.source = {TaintSourceType::SensitiveFile, first_path(from)}; break;
        case SourceKind::EnvVar: flow.source = {TaintSourceType::EnvironmentVar, {}}; break;
        case SourceKind::AnyRead: flow.source = {TaintSourceType::Stdin, {}}; break;
        case SourceKind::NetworkDownload: flow.source = {TaintSourceType::CommandOutput, {}}; break;
    }
    switch (sink) {
        case SinkKind::NetworkSend: flow.sink = {TaintSinkType::NetworkSend, {}}; break;
        case SinkKind::Execution: flow.sink = {TaintSinkType::Execution, {}}; break;
        case SinkKind::FileWrite: flow.sink = {TaintSinkType::FileWrite, first_path(to)}; break;
    }
    if (encoded)
        flow.propagators.push_back({PropagatorType::Encoding, kEncodingMethod});
    else if (!adjacent)
        flow.propagators.push_back({PropagatorType::Passthrough, {}});
    flow.escalation = rule.escalation;
    flow.escalation_reason = rule.description;
    return flow;
}

}  // namespace

const FlowRule* select_flow_rule(SourceKind source, SinkKind sink, bool encoded) noexcept {
    const FlowRule* chosen = nullptr;
    for (const FlowRule& rule : flow_rule_table()) {
        const bool candidate = (rule.source == source || rule.source == SourceKind::AnyRead) && rule.sink == sink &&
                               (encoded || !rule.requires_encoding);
        if (candidate && (chosen == nullptr || rule.escalation >= chosen->escalation)) chosen = &rule;
    }
    return chosen;
}

std::optional<PipelineFlow> analyze_pipeline(std::span<const SubCommandResult> subs,
                                             std::span<const ShellOperator> operators) {
    if (subs.size() < 2) return std::nullopt;

    PipelineFlow result;
    result.flow_type = flow_type_of(operators);

    // Every pair (i, j) with i < j is a candidate, but only a sink j whose
    // connector in front of it is a pipe (or missing) can end a flow, and
    // whether an encoding command stands strictly between i and j is a
    // difference of prefix counts. Classifying each command once and walking
    // only the sinks keeps the work at one step per sub-command plus one per
    // (source, sink) pair, however many commands the string holds.
    const std::size_t n = subs.size();
    std::vector<std::size_t> encoders_before(n + 1, 0);  // encoding commands in [0, k)
    std::vector<std::pair<std::size_t, SinkKind>> sinks;
    for (std::size_t k = 0; k < n; ++k) {
        encoders_before[k + 1] = encoders_before[k] + (named_in(subs[k], encoding_command_table()) ? 1 : 0);
        if (k == 0 || (k - 1 < operators.size() && operators[k - 1] != ShellOperator::Pipe)) continue;
        if (const std::optional<SinkKind> sink = classify_sink(subs[k])) sinks.emplace_back(k, *sink);
    }

    // Room for every (source, later sink) pair, taken once: a long pipeline
    // can give a very great many flows.
    std::size_t most_flows = 0;
    auto first = sinks.begin();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        while (first != sinks.end() && first->first <= i) ++first;
        if (first == sinks.end()) break;
        if (classify_source(subs[i])) most_flows += static_cast<std::size_t>(sinks.end() - first);
    }
    result.taint_flows.reserve(most_flows);

    int highest_escalation = 0;
    auto first_sink = sinks.begin();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        while (first_sink != sinks.end() && first_sink->first <= i) ++first_sink;
        if (first_sink == sinks.end()) break;
        const std::optional<SourceKind> source = classify_source(subs[i]);
        if (!source) continue;
        for (auto it = first_sink; it != sinks.end(); ++it) {
            const auto [j, sink] = *it;
            const bool encoded = encoders_before[j] > encoders_before[i + 1];
            const FlowRule* rule = select_flow_rule(*source, sink, encoded);
            if (rule == nullptr) continue;
            result.taint_flows.push_back(build_flow(subs[i], *source, subs[j], sink, *rule, encoded, j == i + 1));
            highest_escalation = std::max<int>(highest_escalation, rule->escalation);
        }
    }

    int highest_score = 0;
    for (const SubCommandResult& sub : subs) highest_score = std::max<int>(highest_score, sub.score);
    const int composite = result.taint_flows.empty() ? highest_score : highest_score + highest_escalation;
    result.composite_score = static_cast<std::uint8_t>(std::min(composite, 100));
    return result;
}

}  // namespace quorvane
