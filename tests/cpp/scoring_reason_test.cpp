/*
 * Checks the steps that turn per-command results into what a caller sees: one overall score, its
 * level and quick decision, a merged list of risk factors, a readable reason, and names for
 * technique ids. The inputs are built by hand rather than parsed, so each rule is tested apart
 * from the analyzer. Numeric rules and lookups run from tables of cases, while the text rules
 * compare whole strings, so wording, order and separators are all fixed here.
 */
#include <gtest/gtest.h>

#include "mitre/mitre.hpp"
#include "quorvane/levels.hpp"
#include "reason/reason.hpp"
#include "scoring/scoring.hpp"

namespace quorvane {
namespace {

SubCommandResult scored(std::uint8_t score) {
    SubCommandResult sub;
    sub.score = score;
    return sub;
}

TEST(AggregateScore, TakesTheHighestScoreThenTheConfidenceSurcharge) {
    struct Case {
        std::uint8_t sub;
        std::optional<std::uint8_t> composite;
        ParseConfidence confidence;
        std::uint8_t expected;
    };
    // The highest score is capped before the surcharge is added, so the sum cannot pass 100: 95
    // under Fallback becomes 90 + 10 = 100. The surcharge also applies to a zero score, which ends
    // at 10.
    const Case cases[] = {
        {40, std::nullopt, ParseConfidence::Full, 40},
        {40, 75, ParseConfidence::Full, 75},             // composite is a floor
        {80, 75, ParseConfidence::Full, 80},
        {96, std::nullopt, ParseConfidence::Partial, 100},  // min(96, 95) + 5
        {94, std::nullopt, ParseConfidence::Partial, 99},
        {85, std::nullopt, ParseConfidence::Fallback, 95},  // min(85, 90) + 10
        {95, std::nullopt, ParseConfidence::Fallback, 100},
        {0, std::nullopt, ParseConfidence::Fallback, 10},
    };
    for (const Case& c : cases) {
        // The zero score comes first, so taking just the first sub-command would fail the cases
        // with a higher second score.
        const SubCommandResult subs[] = {scored(0), scored(c.sub)};
        std::optional<PipelineFlow> flow;
        // Without a composite the flow stays empty, which differs from a flow whose composite is
        // 0.
        if (c.composite) flow = PipelineFlow{CompoundOperator::Pipe, {}, *c.composite};
        // The cast prints the score as a number; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(aggregate_score(subs, flow, c.confidence), c.expected) << int(c.sub);
    }
}

TEST(LevelAndDecision, BoundariesAreInclusive) {
    struct Case {
        std::uint8_t score;
        RiskLevel level;
        QuickDecision decision;
    };
    // Each pair of neighbours straddles a threshold: 20/21, 50/51 and 80/81. Caution and Danger
    // share the Risky decision, so the step at 50/51 changes the level alone.
    const Case cases[] = {
        {0, RiskLevel::Safe, QuickDecision::Safe},         {20, RiskLevel::Safe, QuickDecision::Safe},
        {21, RiskLevel::Caution, QuickDecision::Risky},    {50, RiskLevel::Caution, QuickDecision::Risky},
        {51, RiskLevel::Danger, QuickDecision::Risky},     {80, RiskLevel::Danger, QuickDecision::Risky},
        {81, RiskLevel::Critical, QuickDecision::Blocked}, {100, RiskLevel::Critical, QuickDecision::Blocked},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(risk_level_for(c.score), c.level) << int(c.score);
        EXPECT_EQ(quick_decision_for(c.score), c.decision) << int(c.score);
    }
}

TEST(MergeRiskFactors, SortsBySpellingAndDropsRepeats) {
    SubCommandResult a, b;
    // ForceFlag repeats within one command and RecursiveDelete across two, so duplicates must be
    // dropped over the whole set, not per command.
    a.risk_factors = {RiskFactor::ForceFlag, RiskFactor::RecursiveDelete, RiskFactor::ForceFlag};
    b.risk_factors = {RiskFactor::RecursiveDelete, RiskFactor::Write, RiskFactor::BroadScope};
    const SubCommandResult subs[] = {a, b};
    EXPECT_EQ(merge_risk_factors(subs),
              (std::vector<RiskFactor>{RiskFactor::BroadScope, RiskFactor::ForceFlag, RiskFactor::RecursiveDelete,
                                       RiskFactor::Write}));
}

TEST(Describe, JoinsIntentTargetPhrasesAndRiskFactorPhrases) {
    SubCommandResult rm;
    rm.intent = {Intent::Delete};
    // Root scope yields a phrase of its own without the path, and Normal sensitivity adds none.
    rm.targets = {TargetPath{"/", PathScope::Root, Sensitivity::Normal}};
    rm.risk_factors = {RiskFactor::RecursiveDelete, RiskFactor::ForceFlag};
    EXPECT_EQ(describe_sub_command(rm), "File deletion: targeting filesystem root, recursive deletion, force flag");

    SubCommandResult read;
    read.intent = {Intent::Read};
    // A default target contributes no phrase, so neither a colon nor a trailing separator follows
    // the intent.
    read.targets = {TargetPath{}};
    EXPECT_EQ(describe_sub_command(read), "File read");

    SubCommandResult hosts;
    hosts.intent = {Intent::Write, Intent::Read};  // only the first intent is described
    // Each target gives its scope phrase and then its sensitivity phrase before the next target is
    // described; the risk factors come after all targets.
    hosts.targets = {TargetPath{}, TargetPath{"/etc/hosts", PathScope::System, Sensitivity::System},
                     TargetPath{"~", PathScope::Home, Sensitivity::Secrets}};
    // Write and SecretsExposure add no text here, and the repeated ForceFlag is kept, unlike in
    // merge_risk_factors.
    hosts.risk_factors = {RiskFactor::ForceFlag, RiskFactor::Write, RiskFactor::SecretsExposure, RiskFactor::ForceFlag};
    EXPECT_EQ(describe_sub_command(hosts),
              "File write: targeting system path /etc/hosts, accessing system file (/etc/hosts), "
              "targeting home directory, accessing secrets (~), force flag, force flag");

    // An empty intent list falls back to "Unknown operation". SingleFile scope adds no phrase, so
    // the sensitivity phrase stands alone.
    SubCommandResult nothing;
    nothing.targets = {TargetPath{"x", PathScope::SingleFile, Sensitivity::Protected}};
    EXPECT_EQ(describe_sub_command(nothing), "Unknown operation: accessing protected path (x)");
}

TEST(Reason, OneCommandIsItsDescriptionSeveralAreJoinedWithTheFirstFlow) {
    SubCommandResult a, b;
    a.intent = {Intent::Read};
    b.intent = {Intent::Network};
    b.risk_factors = {RiskFactor::NetworkExfiltration};
    const SubCommandResult one[] = {a};
    EXPECT_EQ(build_reason(one, std::nullopt), "File read");

    const SubCommandResult two[] = {a, b};
    // A flow with no taint flows leaves the reason as the plain joined descriptions, with no
    // "Pipeline: " prefix, even though its composite score is 50.
    PipelineFlow flow{CompoundOperator::Pipe, {}, 50};
    EXPECT_EQ(build_reason(two, flow), "File read | Network operation: potential data exfiltration");
    TaintFlow first, second;
    first.escalation_reason = "Sensitive file content sent to network";
    second.escalation_reason = "other";
    // Only the first flow's escalation reason is appended, after a semicolon, so "other" must not
    // appear.
    flow.taint_flows = {first, second};
    EXPECT_EQ(build_reason(two, flow),
              "Pipeline: File read | Network operation: potential data exfiltration; "
              "Sensitive file content sent to network");
}

TEST(Techniques, CatalogueAndFallback) {
    struct Case {
        std::string_view id;
        std::string_view name;
        std::string_view tactic;
    };
    // An id outside the catalogue still gets a usable name, built from a fixed prefix and the id
    // as given, with the tactic "Unknown".
    const Case cases[] = {
        {"T1059.004", "Command and Scripting Interpreter: Unix Shell", "Execution"},
        {"T1098", "Account Manipulation", "Persistence"},
        {"T1195", "Supply Chain Compromise", "Initial Access"},
        {"T1082", "MITRE ATT&CK T1082", "Unknown"},
        {"t1059.004", "MITRE ATT&CK t1059.004", "Unknown"},  // exact, case-sensitive
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lookup_technique_name(c.id), c.name) << c.id;
        EXPECT_EQ(lookup_technique_tactic(c.id), c.tactic) << c.id;
    }
}

}  // namespace
}  // namespace quorvane
