// The one-line reason: a description per sub-command, joined, and the first
// taint flow's reason when there is one.
#include "reason/reason.hpp"

#include <string>

namespace quorvane {
namespace {

// The switch has no default, so a compiler with switch warnings enabled can point out an
// enumerator that lacks a phrase. The return after it covers values outside the enumeration. The
// views refer to string literals and never dangle.
std::string_view intent_phrase(Intent intent) noexcept {
    switch (intent) {
        case Intent::Read: return "File read";
        case Intent::Write: return "File write";
        case Intent::Delete: return "File deletion";
        case Intent::Execute: return "Code execution";
        case Intent::Network: return "Network operation";
        case Intent::ProcessControl: return "Process control";
        case Intent::Privilege: return "Privilege operation";
        case Intent::PackageInstall: return "Package installation";
        case Intent::GitMutation: return "Git mutation";
        case Intent::EnvModify: return "Environment modification";
        case Intent::Search: return "Search operation";
        case Intent::Info: return "Information command";
    }
    return "Unknown operation";
}

// Empty for the eight risk factors that have no phrase.
std::string_view risk_factor_phrase(RiskFactor factor) noexcept {
    switch (factor) {
        case RiskFactor::RecursiveDelete: return "recursive deletion";
        case RiskFactor::ForceFlag: return "force flag";
        case RiskFactor::BroadScope: return "broad scope";
        case RiskFactor::NetworkExfiltration: return "potential data exfiltration";
        case RiskFactor::PipeToExecution: return "output piped to execution";
        case RiskFactor::UntrustedExecution: return "execution of untrusted content";
        case RiskFactor::PrivilegeEscalation: return "privilege escalation";
        case RiskFactor::GitHistoryDestruction: return "git history destruction";
        case RiskFactor::EscapesProjectBoundary: return "escapes project boundary";
        case RiskFactor::ShellInjection: return "shell injection pattern";
        case RiskFactor::ZshModuleLoading: return "zsh module loading";
        case RiskFactor::ObfuscatedCommand: return "obfuscated command";
        // append_description tests for this empty view and adds no part, so a factor without a
        // phrase leaves no stray separator in the text.
        default: return {};
    }
}

// Appends parts as "first: second, third, ...".
class PartList {
public:
    // Keeps a reference, so the string must outlive the list. The count starts at zero for each
    // list even if the string already holds text, which lets build_reason append several
    // descriptions to one string.
    explicit PartList(std::string& out) : out_(out) {}
    // a, b and c form one part with no separator between them, so a path can be wrapped in fixed
    // text without building a temporary string.
    void add(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        // The separator is chosen by the number of parts already written: none before the first, a
        // colon before the second, commas from then on. Three calls give "File deletion: recursive
        // deletion, force flag".
        out_.append(count_ == 0 ? "" : count_ == 1 ? ": " : ", ");
        out_.append(a).append(b).append(c);
        ++count_;
    }

private:
    std::string& out_;
    int count_ = 0;
};

void append_description(std::string& out, const SubCommandResult& sub) {
    PartList parts(out);
    // Only the first intent is worded; further ones do not appear in the reason.
    parts.add(sub.intent.empty() ? std::string_view("Unknown operation") : intent_phrase(sub.intent.front()));
    for (const TargetPath& target : sub.targets) {
        // A target without a path adds nothing, whatever its scope or sensitivity.
        if (!target.path) continue;
        const std::string_view path = *target.path;
        // Scope and sensitivity are judged separately, so one target can add two parts. For
        // /etc/passwd with both set to System the text is "targeting system path /etc/passwd,
        // accessing system file (/etc/passwd)".
        switch (target.scope) {
            case PathScope::System: parts.add("targeting system path ", path); break;
            case PathScope::Home: parts.add("targeting home directory"); break;
            case PathScope::Root: parts.add("targeting filesystem root"); break;
            default: break;
        }
        switch (target.sensitivity) {
            case Sensitivity::System: parts.add("accessing system file (", path, ")"); break;
            case Sensitivity::Secrets: parts.add("accessing secrets (", path, ")"); break;
            case Sensitivity::Protected: parts.add("accessing protected path (", path, ")"); break;
            default: break;
        }
    }
    for (RiskFactor factor : sub.risk_factors) {
        const std::string_view phrase = risk_factor_phrase(factor);
        if (!phrase.empty()) parts.add(phrase);
    }
}

}  // namespace

std::string describe_sub_command(const SubCommandResult& sub) {
    std::string out;
    append_description(out, sub);
    return out;
}

std::string build_reason(std::span<const SubCommandResult> subs, const std::optional<PipelineFlow>& flow) {
    std::string out;
    // The order of the tests matters: flow is dereferenced only once it is known to hold a value.
    // The non-empty check also protects the front() call at the end, and a single sub-command
    // never gets the pipeline wording.
    const bool with_flow = subs.size() >= 2 && flow && !flow->taint_flows.empty();
    if (with_flow) out.append("Pipeline: ");
    for (std::size_t i = 0; i < subs.size(); ++i) {
        // Two sub-commands with a flow read "Pipeline: File read | Network operation; " followed
        // by the reason of the first taint flow. An empty span gives an empty string.
        if (i != 0) out.append(" | ");
        append_description(out, subs[i]);
    }
    if (with_flow) out.append("; ").append(flow->taint_flows.front().escalation_reason);
    return out;
}

}  // namespace quorvane
