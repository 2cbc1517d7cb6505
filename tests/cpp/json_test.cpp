/*
 * Checks the JSON text that results are turned into, from single strings up to whole analysis
 * results. The string tests go through a small helper that hands back what one append produced, so
 * escaping and UTF-8 handling are checked apart from any structure. The result tests then compare
 * a hand-filled result with its exact text, and a nearly default one for nulls and array joining.
 * The last test pins enumerator spellings, some of which also occur in the exact text.
 */
#include <gtest/gtest.h>

#include <string>

#include "quorvane/json.hpp"

namespace quorvane {
namespace {

// Appends to an empty string, so the return value is just what the call wrote, with the
// surrounding quotes that every expectation includes.
std::string json_quoted(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

TEST(JsonString, EscapesEveryControlByteQuoteAndBackslash) {
    const char* expected[32] = {
        "\\u0000", "\\u0001", "\\u0002", "\\u0003", "\\u0004", "\\u0005", "\\u0006", "\\u0007",
        "\\b",     "\\t",     "\\n",     "\\u000b", "\\f",     "\\r",     "\\u000e", "\\u000f",
        "\\u0010", "\\u0011", "\\u0012", "\\u0013", "\\u0014", "\\u0015", "\\u0016", "\\u0017",
        "\\u0018", "\\u0019", "\\u001a", "\\u001b", "\\u001c", "\\u001d", "\\u001e", "\\u001f"};
    for (int c = 0; c < 32; ++c) {
        // The count-and-character constructor keeps byte 0 as content; a C string holding it would
        // be empty.
        const std::string in(1, static_cast<char>(c));
        EXPECT_EQ(json_quoted(in), std::string("\"") + expected[c] + "\"") << "byte " << c;
    }
    EXPECT_EQ(json_quoted("a\"b\\c"), R"("a\"b\\c")");
    EXPECT_EQ(json_quoted("\x7f/"), "\"\x7f/\"");  // DEL and slash pass through
}

TEST(JsonString, PassesUtf8ThroughAndReplacesBytesThatAreNotUtf8) {
    EXPECT_EQ(json_quoted("caf\xC3\xA9 \xE2\x84\xAA \xF0\x9F\x98\x80"), "\"caf\xC3\xA9 \xE2\x84\xAA \xF0\x9F\x98\x80\"");
    // A stray continuation byte, a truncated sequence, an encoded surrogate
    // and an overlong form each become U+FFFD per byte.
    EXPECT_EQ(json_quoted("a\x80"), "\"a\xEF\xBF\xBD\"");
    // The first two bytes of a three-byte sequence, cut off by the end of input: two bytes in, two
    // replacements out.
    EXPECT_EQ(json_quoted("\xE2\x84"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
    // These bytes would decode to U+D800, a surrogate, which UTF-8 forbids even though the byte
    // pattern is well formed.
    EXPECT_EQ(json_quoted("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");
    // An overlong slash: the payload bits of C0 AF give 0x2F, which must be written as one byte.
    EXPECT_EQ(json_quoted("\xC0\xAF"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\"");
}

AnalysisResult sample_result() {
    AnalysisResult r;
    // The leading space and trailing tab must survive into the output, the tab as \t; the
    // sub-command below carries the text without them.
    r.command = " rm -rf /\t";
    r.score = 100;
    r.level = RiskLevel::Critical;
    r.quick_decision = QuickDecision::Blocked;
    r.reason = "File deletion";
    r.risk_factors = {RiskFactor::RecursiveDelete, RiskFactor::Write};
    SubCommandResult sub;
    sub.command = "rm -rf /";
    sub.executable = "rm";
    sub.intent = {Intent::Delete};
    // The second target keeps its defaults, which must print as a null path with scope "none" and
    // sensitivity "normal".
    sub.targets = {TargetPath{"/", PathScope::Root, Sensitivity::Normal}, TargetPath{}};
    sub.flags = {FlagMatch{"-rf", -5, RiskFactor::RecursiveDelete, "d"}};
    sub.score = 100;
    sub.risk_factors = {RiskFactor::RecursiveDelete};
    sub.reversibility = Reversibility::Irreversible;
    sub.capabilities = {Capability::Shell, Capability::PrivilegeEscalation};
    r.sub_commands = {sub};
    PipelineFlow flow;
    flow.flow_type = CompoundOperator::Mixed;
    flow.composite_score = 90;
    flow.taint_flows.push_back(TaintFlow{TaintSource{TaintSourceType::SensitiveFile, ".env"},
                                         {Propagator{PropagatorType::Encoding, "base64"}},
                                         TaintSink{TaintSinkType::FileWrite, "out"}, 40, "why"});
    // Contrasts with the flow above: source and sink are expected without a "path" key, and the
    // propagator as a bare string instead of an object with a "method".
    flow.taint_flows.push_back(TaintFlow{TaintSource{TaintSourceType::EnvironmentVar, ""},
                                         {Propagator{PropagatorType::Passthrough, ""}},
                                         TaintSink{TaintSinkType::NetworkSend, ""}, 30, "w"});
    r.pipeline_flow = flow;
    r.mitre_mappings = {MitreMapping{"T1485", "MITRE ATT&CK T1485", "Unknown"}};
    r.parse_confidence = ParseConfidence::Partial;
    return r;
}

TEST(ResultJson, WritesEveryFieldCompactlyInModelOrder) {
    // One whole-string comparison, so key order, spacing and omitted keys all count. In these raw
    // literals \t is a backslash and a letter, not a tab.
    EXPECT_EQ(result_to_json(sample_result()),
              R"({"command":" rm -rf /\t","score":100,"level":"critical","quick_decision":"blocked",)"
              R"("reason":"File deletion","risk_factors":["recursive_delete","write"],)"
              R"("sub_commands":[{"command":"rm -rf /","executable":"rm","intent":["delete"],)"
              R"("targets":[{"path":"/","scope":"root","sensitivity":"normal"},)"
              R"({"path":null,"scope":"none","sensitivity":"normal"}],)"
              R"("flags":[{"flag":"-rf","modifier":-5,"risk_factor":"recursive_delete","description":"d"}],)"
              R"("score":100,"risk_factors":["recursive_delete"],"reversibility":"irreversible",)"
              R"("capabilities":["shell","privilege_escalation"]}],)"
              R"("pipeline_flow":{"flow_type":"mixed","taint_flows":[)"
              R"({"source":{"type":"sensitive_file","path":".env"},"propagators":[{"encoding":{"method":"base64"}}],)"
              R"("sink":{"type":"file_write","path":"out"},"escalation":40,"escalation_reason":"why"},)"
              R"({"source":{"type":"environment_var"},"propagators":["passthrough"],)"
              R"("sink":{"type":"network_send"},"escalation":30,"escalation_reason":"w"}],"composite_score":90},)"
              R"("mitre_mappings":[{"technique_id":"T1485","technique_name":"MITRE ATT&CK T1485","tactic":"Unknown"}],)"
              R"("parse_confidence":"partial"})");
}

TEST(ResultJson, NullsForAbsentValuesAndArraysOfResults) {
    AnalysisResult r;
    // A default sub-command supplies the null executable, while the untouched pipeline_flow of the
    // result supplies the other null.
    r.sub_commands.push_back(SubCommandResult{});
    const std::string one = result_to_json(r);
    EXPECT_NE(one.find(R"("executable":null)"), std::string::npos);
    EXPECT_NE(one.find(R"("pipeline_flow":null)"), std::string::npos);
    const AnalysisResult both[] = {r, r};
    // Reuses the single-result text, so this checks only the brackets and the comma without
    // spaces, whatever the default fields print as.
    EXPECT_EQ(results_to_json(both), "[" + one + "," + one + "]");
    EXPECT_EQ(results_to_json({}), "[]");
}

TEST(Enumerations, SpellTheLastRiskFactorAsWrite) {
    EXPECT_EQ(to_string(RiskFactor::Write), "write");
    EXPECT_EQ(to_string(RiskFactor::ObfuscatedExfiltration), "obfuscated_exfiltration");
    EXPECT_EQ(to_string(Capability::PrivilegeEscalation), "privilege_escalation");
    EXPECT_EQ(to_string(PathScope::DirectoryRecursive), "directory_recursive");
    EXPECT_EQ(to_string(Intent::ProcessControl), "process_control");
}

}  // namespace
}  // namespace quorvane
