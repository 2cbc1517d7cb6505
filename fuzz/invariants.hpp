// Properties that every analysis must have, whatever the input: checked by
// the fuzz targets after every call and by the stress test on its hostile
// inputs. A violation names what broke, with the input escaped; by default it
// is printed and the process aborts, so that the fuzzer keeps the input.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "parser/entry.hpp"
#include "quorvane/analysis.hpp"
#include "quorvane/json.hpp"
#include "quorvane/levels.hpp"
#include "quorvane/model.hpp"

namespace fuzz {

using quorvane::AnalysisResult;
using quorvane::ParseConfidence;
using quorvane::SubCommandResult;

// The limit counts input bytes, not output characters: 400 unprintable bytes give 1600 characters
// and "..." follows only when bytes were left out. The backslash is escaped as well, so a literal
// \x41 in the input prints as \x5cx41 and cannot be mistaken for an escaped byte.
inline std::string escaped(std::string_view bytes, std::size_t limit = 400) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        // Without the cast a byte from 0x80 up could be negative where char is signed, and %02x
        // would print it sign-extended to eight digits.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    if (bytes.size() > limit) out += "...";
    return out;
}

// Called with the report of a violation instead of printing it and aborting;
// it must not return (a test throws, to fail the case at hand).
using ViolationHandler = void (*)(const std::string& report);
// An inline variable, so the translation units of a program share one handler. Setting it in one
// place affects checks made in the others.
inline ViolationHandler violation_handler = nullptr;

// If a handler does return, control falls through to printing and aborting, so the noreturn
// promise holds either way. Callers rely on it: code after a failed check may assume that the
// condition was true.
[[noreturn]] inline void violated(std::string_view what, std::string_view input) {
    std::string report = "INVARIANT VIOLATED: ";
    report.append(what);
    report += "\n  input (" + std::to_string(input.size()) + " bytes): \"" + escaped(input) + "\"";
    if (violation_handler != nullptr) violation_handler(report);
    std::fprintf(stderr, "\n%s\n", report.c_str());
    std::abort();
}

// The do/while wrapper makes the macro a single statement, so it can stand in an unbraced if with
// an else after it. The condition is evaluated once and its source text becomes part of the
// report, while input is evaluated only on failure.
#define FUZZ_CHECK(cond, input)                                                   \
    do {                                                                          \
        if (!(cond)) ::fuzz::violated(#cond " (" __FILE__ ":" FUZZ_STR(__LINE__) ")", input); \
    } while (0)
// Two steps are needed because # does not expand its argument: used directly it would give the
// text __LINE__ instead of the number.
#define FUZZ_STR(x) FUZZ_STR2(x)
#define FUZZ_STR2(x) #x

// Length of the well-formed UTF-8 sequence at s[i] (Unicode table 3-7), or 0.
inline std::size_t utf8_length_at(std::string_view s, std::size_t i) {
    // A position past the end reads as 0x100, which lies outside each range tested below. A
    // sequence cut off by the end of the text therefore gives 0 without separate length tests.
    const auto at = [&](std::size_t k) -> unsigned { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0x100; };
    const auto in = [](unsigned b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    const unsigned b0 = at(i), b1 = at(i + 1), b2 = at(i + 2), b3 = at(i + 3);
    // The second byte's range depends on the lead byte. After E0 it starts at A0 and after F0 at
    // 90, which rules out overlong forms; after ED it ends at 9F, which rules out surrogates;
    // after F4 it ends at 8F, which stops at U+10FFFF.
    if (b0 < 0x80) return 1;
    if (in(b0, 0xC2, 0xDF)) return in(b1, 0x80, 0xBF) ? 2 : 0;
    if (b0 == 0xE0) return in(b1, 0xA0, 0xBF) && in(b2, 0x80, 0xBF) ? 3 : 0;
    if (in(b0, 0xE1, 0xEC) || b0 == 0xEE || b0 == 0xEF) return in(b1, 0x80, 0xBF) && in(b2, 0x80, 0xBF) ? 3 : 0;
    if (b0 == 0xED) return in(b1, 0x80, 0x9F) && in(b2, 0x80, 0xBF) ? 3 : 0;
    if (b0 == 0xF0) return in(b1, 0x90, 0xBF) && in(b2, 0x80, 0xBF) && in(b3, 0x80, 0xBF) ? 4 : 0;
    if (in(b0, 0xF1, 0xF3)) return in(b1, 0x80, 0xBF) && in(b2, 0x80, 0xBF) && in(b3, 0x80, 0xBF) ? 4 : 0;
    if (b0 == 0xF4) return in(b1, 0x80, 0x8F) && in(b2, 0x80, 0xBF) && in(b3, 0x80, 0xBF) ? 4 : 0;
    // Reached by stray continuation bytes, by C0 and C1, by F5 and above, and by a position past
    // the end.
    return 0;
}

// Steps from sequence to sequence and stops at the first bad one. Empty text counts as UTF-8.
inline bool is_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_length_at(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// What a JSON text can carry of a byte string: every byte that does not
// start a well-formed sequence becomes U+FFFD.
inline std::string as_json_text(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8_length_at(s, i);
        // Only one byte is skipped after a failure, so a truncated E2 82 before "a" gives two
        // replacement characters and then "a". Skipping more could swallow the start of a good
        // sequence.
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

// The level and quick decision read off the boundaries directly, apart from
// the engine's own mapping.
inline quorvane::RiskLevel expected_level(int score) {
    using namespace quorvane;
    // The "UpTo" bounds are inclusive: a score equal to kCautionUpTo is still Caution, and one
    // more is Danger.
    return score <= kSafeUpTo      ? RiskLevel::Safe
           : score <= kCautionUpTo ? RiskLevel::Caution
           : score <= kDangerUpTo  ? RiskLevel::Danger
                                   : RiskLevel::Critical;
}

// The lower bound is inclusive and the upper one exclusive, so a score equal to kCriticalFrom is
// already Blocked. Caution and Danger have no decision of their own here.
inline quorvane::QuickDecision expected_decision(int score) {
    using namespace quorvane;
    return score <= kSafeUpTo       ? QuickDecision::Safe
           : score < kCriticalFrom ? QuickDecision::Risky
                                   : QuickDecision::Blocked;
}

// After the newline repair no command of the tree that is walked still holds
// an unquoted LF outside the constructs that may hold one (quotes, heredoc
// bodies, substitutions, groups, arrays, expansions, continuations).
inline void check_newlines_ended(std::string_view input) {
    FUZZ_CHECK(quorvane::parser::misplaced_newlines_left(input) == 0, input);
}

// The structure of one analysis of `input`.
inline void check_result(std::string_view input, const AnalysisResult& r) {
    FUZZ_CHECK(r.command == input, input);
    // Even an empty or unparsable input must give one sub-command; the fallback check further down
    // reads element 0.
    FUZZ_CHECK(!r.sub_commands.empty(), input);
    FUZZ_CHECK(r.score <= 100, input);
    // Level and decision must follow the final score, with escalation and the confidence surcharge
    // included, not the highest sub-command score.
    FUZZ_CHECK(r.level == expected_level(r.score), input);
    FUZZ_CHECK(r.quick_decision == expected_decision(r.score), input);

    int highest = 0;
    for (const SubCommandResult& sub : r.sub_commands) {
        FUZZ_CHECK(sub.score <= 100, input);
        FUZZ_CHECK(r.score >= sub.score, input);
        highest = std::max<int>(highest, sub.score);
        FUZZ_CHECK(sub.intent.size() == 1, input);
        FUZZ_CHECK(!sub.targets.empty(), input);
        // A target without a path is allowed only when it is the sole target of its sub-command.
        for (const auto& target : sub.targets) FUZZ_CHECK(target.path.has_value() || sub.targets.size() == 1, input);
        // Texts are slices of the input; a slice that is not UTF-8 is dropped
        // (the no-tree fallback keeps the whole input as it is).
        FUZZ_CHECK(sub.command.empty() || input.find(sub.command) != std::string_view::npos, input);
        FUZZ_CHECK(is_utf8(sub.command) || sub.command == input, input);
        // The executable must appear in the input literally, so a name computed by unquoting or
        // expansion would fail here.
        if (sub.executable) FUZZ_CHECK(input.find(*sub.executable) != std::string_view::npos, input);
    }

    // The flow is present exactly when there are two or more sub-commands, even if no taint was
    // found in it.
    FUZZ_CHECK(r.pipeline_flow.has_value() == (r.sub_commands.size() >= 2), input);
    int floor = highest;
    if (r.pipeline_flow) {
        const auto& flow = *r.pipeline_flow;
        int escalation = 0;
        for (const auto& f : flow.taint_flows) escalation = std::max<int>(escalation, f.escalation);
        // Only the largest escalation counts, not the sum: a highest score of 60 with escalations
        // 10 and 25 gives 85, and 90 with 25 is capped at 100. Without taint flows the composite
        // equals the highest score.
        const int composite = flow.taint_flows.empty() ? highest : std::min(100, highest + escalation);
        FUZZ_CHECK(flow.composite_score == composite, input);
        FUZZ_CHECK(r.score >= flow.composite_score, input);
        floor = std::max<int>(floor, flow.composite_score);
    }
    int expected = floor;
    // The cap comes before the addition, so the sum cannot pass 100: a floor of 60 becomes 65, and
    // 97 becomes 95 + 5 = 100.
    if (r.parse_confidence == ParseConfidence::Partial) expected = std::min(floor, 95) + 5;
    // An analysis without a tree costs 10 points, so even a floor of 0 ends at 10.
    if (r.parse_confidence == ParseConfidence::Fallback) expected = std::min(floor, 90) + 10;
    FUZZ_CHECK(r.score == expected, input);
    if (r.parse_confidence == ParseConfidence::Fallback)
        FUZZ_CHECK(r.sub_commands.size() == 1 && !r.sub_commands[0].executable, input);

    // Top-level risk factors: the sub-commands' union, by spelling, no repeats.
    for (std::size_t i = 1; i < r.risk_factors.size(); ++i)
        FUZZ_CHECK(to_string(r.risk_factors[i - 1]) < to_string(r.risk_factors[i]), input);
    // One half of the union: no sub-command's factor may be lost at the top level.
    for (const SubCommandResult& sub : r.sub_commands)
        for (auto factor : sub.risk_factors)
            FUZZ_CHECK(std::find(r.risk_factors.begin(), r.risk_factors.end(), factor) != r.risk_factors.end(), input);
    // The other half: a top-level factor must come from at least one sub-command. Together with
    // the strict ordering above this fixes the list completely.
    for (auto factor : r.risk_factors) {
        bool found = false;
        for (const SubCommandResult& sub : r.sub_commands)
            found = found || std::find(sub.risk_factors.begin(), sub.risk_factors.end(), factor) != sub.risk_factors.end();
        FUZZ_CHECK(found, input);
    }
}

// ---- the JSON text, read back with an independent parser ----

using Json = nlohmann::ordered_json;

// Requires exactly these keys in this order, which works because ordered_json keeps the order of
// the text. The sizes are compared first so that the iterator cannot run past the end. Callers run
// this before indexing, since operator[] on a const object needs the key to exist.
inline void check_keys(const Json& object, std::initializer_list<std::string_view> keys, std::string_view input) {
    FUZZ_CHECK(object.is_object() && object.size() == keys.size(), input);
    auto it = object.begin();
    for (std::string_view key : keys) {
        FUZZ_CHECK(it.key() == key, input);
        ++it;
    }
}

// The type is tested first because get_ref throws on a value that is not a string. The expected
// side goes through as_json_text, so stray bytes compare as their replacement characters.
inline void check_text(const Json& value, std::string_view expected, std::string_view input) {
    FUZZ_CHECK(value.is_string() && value.get_ref<const std::string&>() == as_json_text(expected), input);
}

// The spelling comes from the enum's own to_string, so this checks that the writer used that name,
// not that the name itself is right.
template <typename Enum>
void check_name(const Json& value, Enum expected, std::string_view input) {
    FUZZ_CHECK(value.is_string() && value.get_ref<const std::string&>() == to_string(expected), input);
}

template <typename Enum>
void check_names(const Json& value, const std::vector<Enum>& expected, std::string_view input) {
    // Equal sizes make the indexing below valid; the order of the names counts too.
    FUZZ_CHECK(value.is_array() && value.size() == expected.size(), input);
    for (std::size_t i = 0; i < expected.size(); ++i) check_name(value[i], expected[i], input);
}

// A number written with a fraction or exponent, such as 5.0, is read as floating point and fails
// here even if its value is right.
inline void check_integer(const Json& value, long expected, std::string_view input) {
    FUZZ_CHECK(value.is_number_integer() && value.get<long>() == expected, input);
}

// Compares one sub-command field by field with its JSON object. An absent executable or target
// path must be written as null with its key kept, which is why the key lists are the same in both
// cases.
inline void check_sub_json(const Json& j, const SubCommandResult& sub, std::string_view input) {
    check_keys(j, {"command", "executable", "intent", "targets", "flags", "score", "risk_factors", "reversibility",
                   "capabilities"},
               input);
    check_text(j["command"], sub.command, input);
    if (sub.executable) check_text(j["executable"], *sub.executable, input);
    else FUZZ_CHECK(j["executable"].is_null(), input);
    check_names(j["intent"], sub.intent, input);
    const Json& targets = j["targets"];
    FUZZ_CHECK(targets.is_array() && targets.size() == sub.targets.size(), input);
    for (std::size_t i = 0; i < sub.targets.size(); ++i) {
        const Json& t = targets[i];
        check_keys(t, {"path", "scope", "sensitivity"}, input);
        if (sub.targets[i].path) check_text(t["path"], *sub.targets[i].path, input);
        else FUZZ_CHECK(t["path"].is_null(), input);
        check_name(t["scope"], sub.targets[i].scope, input);
        check_name(t["sensitivity"], sub.targets[i].sensitivity, input);
    }
    const Json& flags = j["flags"];
    FUZZ_CHECK(flags.is_array() && flags.size() == sub.flags.size(), input);
    for (std::size_t i = 0; i < sub.flags.size(); ++i) {
        const Json& f = flags[i];
        check_keys(f, {"flag", "modifier", "risk_factor", "description"}, input);
        check_text(f["flag"], sub.flags[i].flag, input);
        check_integer(f["modifier"], sub.flags[i].modifier, input);
        check_name(f["risk_factor"], sub.flags[i].risk_factor, input);
        check_text(f["description"], sub.flags[i].description, input);
    }
    check_integer(j["score"], sub.score, input);
    check_names(j["risk_factors"], sub.risk_factors, input);
    check_name(j["reversibility"], sub.reversibility, input);
    check_names(j["capabilities"], sub.capabilities, input);
}

inline void check_flow_json(const Json& j, const quorvane::PipelineFlow& flow, std::string_view input) {
    using namespace quorvane;
    check_keys(j, {"flow_type", "taint_flows", "composite_score"}, input);
    check_name(j["flow_type"], flow.flow_type, input);
    check_integer(j["composite_score"], flow.composite_score, input);
    const Json& flows = j["taint_flows"];
    FUZZ_CHECK(flows.is_array() && flows.size() == flow.taint_flows.size(), input);
    for (std::size_t i = 0; i < flow.taint_flows.size(); ++i) {
        const Json& f = flows[i];
        const TaintFlow& t = flow.taint_flows[i];
        check_keys(f, {"source", "propagators", "sink", "escalation", "escalation_reason"}, input);
        // Both tables are indexed by the enumerator's numeric value, so their order must follow
        // the declarations of TaintSourceType and TaintSinkType. Reordering or adding an
        // enumerator means changing them as well.
        static constexpr std::string_view kSources[] = {"sensitive_file", "environment_var", "command_output", "stdin"};
        static constexpr std::string_view kSinks[] = {"network_send", "file_write", "execution", "display"};
        const Json& source = f["source"];
        // Only a sensitive file carries a path; for the other sources the key must be absent
        // altogether, not null.
        if (t.source.type == TaintSourceType::SensitiveFile) {
            check_keys(source, {"type", "path"}, input);
            check_text(source["path"], t.source.path, input);
        } else {
            check_keys(source, {"type"}, input);
        }
        check_text(source["type"], kSources[static_cast<int>(t.source.type)], input);
        const Json& sink = f["sink"];
        // Sinks follow the same rule, with the file write as the one that names its path.
        if (t.sink.type == TaintSinkType::FileWrite) {
            check_keys(sink, {"type", "path"}, input);
            check_text(sink["path"], t.sink.path, input);
        } else {
            check_keys(sink, {"type"}, input);
        }
        check_text(sink["type"], kSinks[static_cast<int>(t.sink.type)], input);
        const Json& propagators = f["propagators"];
        FUZZ_CHECK(propagators.is_array() && propagators.size() == t.propagators.size(), input);
        static constexpr std::string_view kPlain[] = {"passthrough", "", "filtering", "aggregation"};
        for (std::size_t k = 0; k < t.propagators.size(); ++k) {
            const Json& p = propagators[k];
            // An encoding is written as a nested object, for example {"encoding": {"method":
            // "base64"}}, while the other propagators are plain strings. Encoding therefore never
            // looks up kPlain, which is indexed by enumerator like the tables above.
            if (t.propagators[k].type == PropagatorType::Encoding) {
                check_keys(p, {"encoding"}, input);
                check_keys(p["encoding"], {"method"}, input);
                check_text(p["encoding"]["method"], t.propagators[k].method, input);
            } else {
                check_text(p, kPlain[static_cast<int>(t.propagators[k].type)], input);
            }
        }
        check_integer(f["escalation"], t.escalation, input);
        check_text(f["escalation_reason"], t.escalation_reason, input);
    }
}

// Compares the parsed text with the result in memory from the top down, passing sub-commands and
// the flow to their own checks. It proves that the writer agrees with the result; whether the
// result is sound is the business of check_result.
inline void check_result_json(const Json& j, const AnalysisResult& r, std::string_view input) {
    check_keys(j, {"command", "score", "level", "quick_decision", "reason", "risk_factors", "sub_commands",
                   "pipeline_flow", "mitre_mappings", "parse_confidence"},
               input);
    // The command comes back exactly when it is UTF-8, with U+FFFD per
    // stray byte otherwise.
    check_text(j["command"], input, input);
    // For UTF-8 input this compares with the raw bytes, so it does not depend on as_json_text
    // being right.
    if (is_utf8(input)) FUZZ_CHECK(j["command"].get_ref<const std::string&>() == input, input);
    check_integer(j["score"], r.score, input);
    check_name(j["level"], r.level, input);
    check_name(j["quick_decision"], r.quick_decision, input);
    check_text(j["reason"], r.reason, input);
    check_names(j["risk_factors"], r.risk_factors, input);
    const Json& subs = j["sub_commands"];
    FUZZ_CHECK(subs.is_array() && subs.size() == r.sub_commands.size(), input);
    for (std::size_t i = 0; i < r.sub_commands.size(); ++i) check_sub_json(subs[i], r.sub_commands[i], input);
    if (r.pipeline_flow) check_flow_json(j["pipeline_flow"], *r.pipeline_flow, input);
    else FUZZ_CHECK(j["pipeline_flow"].is_null(), input);
    const Json& mappings = j["mitre_mappings"];
    FUZZ_CHECK(mappings.is_array() && mappings.size() == r.mitre_mappings.size(), input);
    // Mappings are compared in order, so the writer must not sort or merge them.
    for (std::size_t i = 0; i < r.mitre_mappings.size(); ++i) {
        check_keys(mappings[i], {"technique_id", "technique_name", "tactic"}, input);
        check_text(mappings[i]["technique_id"], r.mitre_mappings[i].technique_id, input);
        check_text(mappings[i]["technique_name"], r.mitre_mappings[i].technique_name, input);
        check_text(mappings[i]["tactic"], r.mitre_mappings[i].tactic, input);
    }
    check_name(j["parse_confidence"], r.parse_confidence, input);
}

// The JSON text is valid UTF-8 and valid JSON, reads back to the same
// values, and is compact: writing the parsed value again compactly (same
// escaping rules) reproduces it byte for byte.
inline Json check_json(std::string_view input, const AnalysisResult& r) {
    // The steps build on one another: valid encoding first, so that bad bytes are reported as such
    // and not as a parse failure, then syntax, then form, then content.
    const std::string text = quorvane::result_to_json(r);
    FUZZ_CHECK(is_utf8(text), input);
    // With exceptions off a syntax error gives a discarded value, which the next check turns into
    // a violation with the input attached.
    Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    FUZZ_CHECK(!j.is_discarded(), input);
    // Extra whitespace, or a character escaped where dump would write it plainly, shows up here
    // although the parsed values would be equal.
    FUZZ_CHECK(j.dump() == text, input);
    check_result_json(j, r, input);
    // The parsed value is handed back so that a caller can test more of it without parsing again.
    return j;
}

}  // namespace fuzz
