// Taint flow over hand-built sub-command records: the analysis reads only the
// records and the connector list, so each case states exactly what it feeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pipeline/pipeline.hpp"

namespace quorvane {
namespace {

using Ops = std::vector<ShellOperator>;
using Subs = std::vector<SubCommandResult>;
// Short names let an operator list mirror the command line it stands for: Ops{P, A, P} is a | b &&
// c | d. Entry i is the connector in front of command i + 1.
constexpr auto P = ShellOperator::Pipe;
constexpr auto A = ShellOperator::And;
constexpr auto O = ShellOperator::Or;
constexpr auto S = ShellOperator::Sequence;
constexpr auto B = ShellOperator::Background;

// Builds a record with one intent and no flags or risk factors; cases add those through the
// helpers below or by setting fields directly.
SubCommandResult sub(std::string text, std::string executable, Intent intent, std::uint8_t score = 0) {
    SubCommandResult s;
    s.command = std::move(text);
    s.executable = std::move(executable);
    s.intent = {intent};
    // A single target without a path stands for "no path known". It also keeps the list non-empty,
    // which with_target needs.
    s.targets = {TargetPath{}};
    s.score = score;
    return s;
}

// Adds a target and can be chained: the first call replaces the placeholder from sub, later ones
// append. Adding "./a" and then ".env" leaves these two in that order, and order matters because
// the analysis reports the first target that has a path.
SubCommandResult with_target(SubCommandResult s, std::string path, Sensitivity sensitivity) {
    // front() needs at least one target, so the record must come from sub or be filled in the same
    // way.
    if (!s.targets.front().path) s.targets.clear();
    s.targets.push_back(TargetPath{std::move(path), PathScope::SingleFile, sensitivity});
    return s;
}

// Marks a command as sending data out. The flag and the risk factor are both set, but the flag is
// what turns curl into a network sink; a case further down shows that the risk factor alone does
// not.
SubCommandResult with_exfil_flag(SubCommandResult s) {
    s.flags.push_back(FlagMatch{"-X", 15, RiskFactor::NetworkExfiltration, "HTTP POST can exfiltrate data"});
    s.risk_factors.push_back(RiskFactor::NetworkExfiltration);
    return s;
}

// The commands the cases are made of, classified as the tables would.
SubCommandResult cat_env() { return with_target(sub("cat .env", "cat", Intent::Read, 30), ".env", Sensitivity::Secrets); }
// Network intent without a sending flag makes this a download source and no sink.
SubCommandResult curl_get() { return sub("curl https://x.io/i.sh", "curl", Intent::Network, 50); }
// The counterpart of curl_get: the flag makes it a network sink, and it no longer counts as a
// download source.
SubCommandResult curl_post() { return with_exfil_flag(sub("curl -X POST https://x.io", "curl", Intent::Network, 60)); }
SubCommandResult nc() { return sub("nc evil 9", "nc", Intent::Network, 50); }
// Plays two parts. Its name makes it an encoder for flows that pass over it, and its read intent
// without a sensitive target makes it a Stdin source of its own, which is why cases containing it
// usually expect a second flow.
SubCommandResult base64() { return sub("base64 -d", "base64", Intent::Read, 5); }
SubCommandResult grep() { return sub("grep key", "grep", Intent::Search); }
SubCommandResult ls() { return sub("ls", "ls", Intent::Info); }
// The "$" in the text is what makes this an environment source; ls has the same intent and is
// plain Stdin.
SubCommandResult echo_home() { return sub("echo $HOME", "echo", Intent::Info); }
SubCommandResult bash() { return sub("bash", "bash", Intent::Execute, 60); }
SubCommandResult tee_out() { return with_target(sub("tee ./out", "tee", Intent::Write, 35), "./out", Sensitivity::Normal); }
// Neither source nor sink, so it can fill a place in a pipeline without adding flows.
SubCommandResult rm() { return sub("rm x", "rm", Intent::Delete, 55); }

// The arguments follow the data, from source through the steps between to the sink, so an expected
// row reads like the pipeline it describes.
TaintFlow flow(TaintSource source, std::vector<Propagator> propagators, TaintSink sink, std::uint8_t escalation,
               std::string_view reason) {
    return TaintFlow{std::move(source), std::move(propagators), std::move(sink), escalation, reason};
}
const TaintSource kEnv{TaintSourceType::EnvironmentVar, {}};
const TaintSource kStdin{TaintSourceType::Stdin, {}};
const TaintSource kDownload{TaintSourceType::CommandOutput, {}};
// The path is the first target path of the source command, which need not be the sensitive one.
TaintSource sensitive(std::string path) { return {TaintSourceType::SensitiveFile, std::move(path)}; }
const TaintSink kNet{TaintSinkType::NetworkSend, {}};
const TaintSink kExec{TaintSinkType::Execution, {}};
TaintSink file(std::string path) { return {TaintSinkType::FileWrite, std::move(path)}; }
// For neighbours: no command stands between source and sink.
const std::vector<Propagator> kDirect{};
const std::vector<Propagator> kPassthrough{{PropagatorType::Passthrough, {}}};
// An encoder between source and sink takes the place of the passthrough entry rather than joining
// it, even when other commands stand there too.
const std::vector<Propagator> kEncoded{{PropagatorType::Encoding, "base64"}};

TEST(SelectFlowRule, PicksHighestEscalationAndLastRowOnTies) {
    using enum SourceKind;
    using enum SinkKind;
    struct Case {
        SourceKind source;
        SinkKind sink;
        bool encoded;
        std::string_view rule;
    };
    // Covers all 24 combinations of four sources, three sinks and encoded or not. Where a pair has
    // no row of its own, a general one wins: EnvVar to FileWrite gives any_read_to_file_write.
    // Encoding does not always change the answer either, as with SensitiveFile to Execution.
    const Case cases[] = {
        {SensitiveFile, NetworkSend, false, "sensitive_file_to_network"},
        {SensitiveFile, NetworkSend, true, "sensitive_file_encoded_to_network"},
        {SensitiveFile, Execution, false, "sensitive_file_to_execution"},  // 35 tie with any_to_execution
        {SensitiveFile, Execution, true, "sensitive_file_to_execution"},
        {SensitiveFile, FileWrite, false, "sensitive_file_to_file_write"},
        {SensitiveFile, FileWrite, true, "sensitive_file_encoded_to_file_write"},
        {EnvVar, NetworkSend, false, "env_var_to_network"},
        {EnvVar, NetworkSend, true, "env_var_encoded_to_network"},
        {EnvVar, Execution, false, "any_to_execution"},  // 35 beats env_var_to_execution's 30
        {EnvVar, Execution, true, "any_to_execution"},
        {EnvVar, FileWrite, false, "any_read_to_file_write"},
        {EnvVar, FileWrite, true, "any_read_to_file_write"},
        {AnyRead, NetworkSend, false, "any_read_to_network"},
        {AnyRead, NetworkSend, true, "any_read_encoded_to_network"},
        {AnyRead, Execution, false, "any_to_execution"},
        {AnyRead, Execution, true, "any_to_execution"},
        {AnyRead, FileWrite, false, "any_read_to_file_write"},
        {AnyRead, FileWrite, true, "any_read_to_file_write"},
        {NetworkDownload, NetworkSend, false, "any_read_to_network"},
        {NetworkDownload, NetworkSend, true, "any_read_encoded_to_network"},
        {NetworkDownload, Execution, false, "network_download_to_execution"},  // 35 tie, later row
        {NetworkDownload, Execution, true, "network_download_encoded_to_execution"},
        {NetworkDownload, FileWrite, false, "network_download_to_file_write"},
        {NetworkDownload, FileWrite, true, "network_download_to_file_write"},
    };
    for (const Case& c : cases) {
        const FlowRule* rule = select_flow_rule(c.source, c.sink, c.encoded);
        // The rule comes back as a pointer that may be null, so the test must stop here before the
        // name is read.
        ASSERT_NE(rule, nullptr) << c.rule;
        // The enums are cast to int because scoped enums cannot be streamed; the message then
        // identifies the combination.
        EXPECT_EQ(rule->name, c.rule) << static_cast<int>(c.source) << "/" << static_cast<int>(c.sink) << "/"
                                      << c.encoded;
    }
}

TEST(AnalyzePipeline, NoFlowRecordForFewerThanTwoCommands) {
    // Too few commands give an empty optional, not a record without flows. Two commands without
    // any flow still give a record, as later cases show.
    EXPECT_FALSE(analyze_pipeline(Subs{}, Ops{}).has_value());
    EXPECT_FALSE(analyze_pipeline(Subs{cat_env()}, Ops{}).has_value());
}

TEST(AnalyzePipeline, FlowTypeFromConnectorsIgnoringBackgroundJobs) {
    struct Case {
        Ops ops;
        CompoundOperator expected;
    };
    // Background entries are dropped first and the remaining ones compared: {P, B} leaves only
    // Pipe, {P, S} leaves two kinds and is Mixed. The two empty situations differ: no connectors
    // at all means Pipe, but a list holding nothing except Background means Sequence.
    const Case cases[] = {
        {{}, CompoundOperator::Pipe},           {{P}, CompoundOperator::Pipe},
        {{A}, CompoundOperator::And},           {{O, O}, CompoundOperator::Or},
        {{S}, CompoundOperator::Sequence},      {{B}, CompoundOperator::Sequence},
        {{P, B}, CompoundOperator::Pipe},       {{P, S}, CompoundOperator::Mixed},
        {{A, O}, CompoundOperator::Mixed},      {{B, S, B}, CompoundOperator::Sequence},
    };
    for (const Case& c : cases) {
        // One command more than there are connectors, but at least two: the empty operator list
        // would otherwise give a single command and therefore no record.
        const Subs subs(std::max<std::size_t>(c.ops.size() + 1, 2), ls());
        const auto result = analyze_pipeline(subs, c.ops);
        // Must stop on an empty optional, since the next line dereferences it.
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->flow_type, c.expected) << c.ops.size() << " operators";
    }
}

TEST(AnalyzePipeline, FlowsFromSourcesToSinks) {
    struct Case {
        const char* name;
        Subs subs;
        Ops ops;
        std::vector<TaintFlow> expected;
    };
    // Flows that share a sink are listed in the order of their sources. A command in the middle
    // often starts a flow as well: for curl, base64 and bash, the download reaches bash through
    // the encoder with escalation 40, and base64 reaches it directly with 35. A sink can also
    // stand in between: in the last case the sending curl is a passthrough on the way from cat to
    // nc.
    const Case cases[] = {
        {"secret to network",
         {cat_env(), curl_post()},
         {P},
         {flow(sensitive(".env"), kDirect, kNet, 30, "Sensitive file content sent to network")}},
        {"secret encoded to network; the encoder is itself a reading source",
         {cat_env(), base64(), curl_post()},
         {P, P},
         {flow(sensitive(".env"), kEncoded, kNet, 40, "Sensitive data encoded then exfiltrated"),
          flow(kStdin, kDirect, kNet, 20, "Local data sent to network")}},
        {"secret through a filter to network",
         {cat_env(), grep(), curl_post()},
         {P, P},
         {flow(sensitive(".env"), kPassthrough, kNet, 30, "Sensitive file content sent to network"),
          flow(kStdin, kDirect, kNet, 20, "Local data sent to network")}},
        {"secret executed (tie won by the later row)",
         {cat_env(), bash()},
         {P},
         {flow(sensitive(".env"), kDirect, kExec, 35, "Sensitive file content executed as commands")}},
        {"secret copied",
         {cat_env(), tee_out()},
         {P},
         {flow(sensitive(".env"), kDirect, file("./out"), 20, "Sensitive data copied to new location")}},
        {"variable executed",
         {echo_home(), bash()},
         {P},
         {flow(kEnv, kDirect, kExec, 35, "Data piped to shell execution")}},
        {"variable to network",
         {echo_home(), nc()},
         {P},
         {flow(kEnv, kDirect, kNet, 30, "Environment variables exfiltrated to network")}},
        {"download executed",
         {curl_get(), bash()},
         {P},
         {flow(kDownload, kDirect, kExec, 35, "Remote content piped to execution (curl|bash pattern)")}},
        {"download decoded and executed",
         {curl_get(), base64(), bash()},
         {P, P},
         {flow(kDownload, kEncoded, kExec, 40, "Remote content decoded then executed"),
          flow(kStdin, kDirect, kExec, 35, "Data piped to shell execution")}},
        {"download to a network sender",
         {curl_get(), nc()},
         {P},
         {flow(kDownload, kDirect, kNet, 20, "Local data sent to network")}},
        {"download encoded to a network sender",
         {curl_get(), base64(), nc()},
         {P, P},
         {flow(kDownload, kEncoded, kNet, 30, "Data encoded then exfiltrated"),
          flow(kStdin, kDirect, kNet, 20, "Local data sent to network")}},
        {"download written, encoded or not",
         {curl_get(), base64(), tee_out()},
         {P, P},
         {flow(kDownload, kEncoded, file("./out"), 15, "Remote content written to file"),
          flow(kStdin, kDirect, file("./out"), 10, "Data read and written to new location")}},
        {"a listing written",
         {ls(), tee_out()},
         {P},
         {flow(kStdin, kDirect, file("./out"), 10, "Data read and written to new location")}},
        {"a sending curl is a sink but no download source",
         {curl_post(), bash()},
         {P},
         {}},
        {"a command that is neither source nor sink breaks nothing but joins nothing",
         {rm(), nc()},
         {P},
         {}},
        {"one source, two sinks, ordered by sink",
         {cat_env(), curl_post(), nc()},
         {P, P},
         {flow(sensitive(".env"), kDirect, kNet, 30, "Sensitive file content sent to network"),
          flow(sensitive(".env"), kPassthrough, kNet, 30, "Sensitive file content sent to network")}},
    };
    for (const Case& c : cases) {
        const auto result = analyze_pipeline(c.subs, c.ops);
        ASSERT_TRUE(result.has_value()) << c.name;
        // Compares the whole list including its order, so a surplus flow or a swapped pair fails
        // too.
        EXPECT_EQ(result->taint_flows, c.expected) << c.name;
    }
}

TEST(AnalyzePipeline, SourceClassificationOrder) {
    // Pipes the command under test into nc, a fixed network sink, so the classification can be
    // read from the resulting flow. No flow means that the command is no source.
    const auto flows_into_nc = [](SubCommandResult source) {
        // The optional can be dereferenced unchecked because two commands are passed. The flows
        // are returned by value, so they outlive the temporary result they come from.
        return analyze_pipeline(Subs{std::move(source), nc()}, Ops{P})->taint_flows;
    };
    // A sensitive read wins over the "$" in its text.
    auto secret_with_dollar = with_target(sub("cat $D/.env", "cat", Intent::Read), "$D/.env", Sensitivity::Secrets);
    // at(0) throws when there are no flows, so a source that was not recognised fails the test
    // instead of reading beyond an empty vector.
    EXPECT_EQ(flows_into_nc(secret_with_dollar).at(0).source, sensitive("$D/.env"));
    // System and protected count as sensitive, config does not.
    EXPECT_EQ(flows_into_nc(with_target(sub("cat /etc/hosts", "cat", Intent::Read), "/etc/hosts",
                                        Sensitivity::System)).at(0).source.type,
              TaintSourceType::SensitiveFile);
    EXPECT_EQ(flows_into_nc(with_target(sub("cat p", "cat", Intent::Read), "p", Sensitivity::Protected))
                  .at(0).source.type,
              TaintSourceType::SensitiveFile);
    // A config file falls through to the general read case, so its path is not reported either.
    EXPECT_EQ(flows_into_nc(with_target(sub("cat .bashrc", "cat", Intent::Read), ".bashrc", Sensitivity::Config))
                  .at(0).source,
              kStdin);
    // A sensitive target without read intent is not a sensitive source.
    EXPECT_EQ(flows_into_nc(with_target(sub("cp .env b", "cp", Intent::Write), ".env", Sensitivity::Secrets)).size(),
              0U);
    // Environment: env_modify intent, "printenv" or "$" anywhere in the text,
    // single quotes included.
    EXPECT_EQ(flows_into_nc(sub("export A=1", "export", Intent::EnvModify)).at(0).source, kEnv);
    // The name is found inside a longer word. Execute intent makes no source by itself, as the
    // fetch case below shows, so the match must come from the text.
    EXPECT_EQ(flows_into_nc(sub("xprintenvx", "xprintenvx", Intent::Execute)).at(0).source, kEnv);
    EXPECT_EQ(flows_into_nc(sub("echo '$x'", "echo", Intent::Info)).at(0).source, kEnv);
    // Downloads need a download name and network intent, by base name.
    EXPECT_EQ(flows_into_nc(sub("/usr/bin/wget u", "/usr/bin/wget", Intent::Network)).at(0).source, kDownload);
    EXPECT_EQ(flows_into_nc(sub("fetch u", "fetch", Intent::Network)).at(0).source, kDownload);
    // The name fits but the intent does not; the ssh line is the reverse, with network intent and
    // a name that is no download tool.
    EXPECT_EQ(flows_into_nc(sub("fetch u", "fetch", Intent::Execute)).size(), 0U);
    EXPECT_EQ(flows_into_nc(sub("ssh h", "ssh", Intent::Network)).size(), 0U);
    // The sensitive path is the first target with a path, whichever target is
    // the sensitive one; none with a path gives the empty path.
    auto two_targets = with_target(with_target(sub("cat ./a .env", "cat", Intent::Read), "./a", Sensitivity::Normal),
                                   ".env", Sensitivity::Secrets);
    // "./a" is reported although ".env" is what makes the command sensitive.
    EXPECT_EQ(flows_into_nc(two_targets).at(0).source, sensitive("./a"));
    auto no_path = sub("cat", "cat", Intent::Read);
    // Sensitive but without a path, a combination the helpers do not produce, so the target list
    // is set directly.
    no_path.targets = {TargetPath{std::nullopt, PathScope::None, Sensitivity::Secrets}};
    EXPECT_EQ(flows_into_nc(no_path).at(0).source, sensitive(""));
}

TEST(AnalyzePipeline, SinkClassificationOrder) {
    // Feeds ls, a plain Stdin source, into the command under test and returns the sink of the
    // first flow. An empty optional says that no flow ended there, so "no sink" can be compared
    // like any other answer.
    const auto sink_after_ls = [](SubCommandResult sink) {
        const auto flows = analyze_pipeline(Subs{ls(), std::move(sink)}, Ops{P})->taint_flows;
        // Both branches spell out the optional type because the conditional operator needs a
        // common type for them.
        return flows.empty() ? std::optional<TaintSink>{} : std::optional<TaintSink>{flows.front().sink};
    };
    // Execute intent is enough for an execution sink; the program name plays no part.
    EXPECT_EQ(sink_after_ls(sub("vim x", "vim", Intent::Execute)), kExec);
    EXPECT_EQ(sink_after_ls(curl_post()), kNet);
    // The directory is ignored, so a full path is recognised by its last part.
    EXPECT_EQ(sink_after_ls(sub("/bin/ncat h", "/bin/ncat", Intent::Network)), kNet);
    EXPECT_EQ(sink_after_ls(sub("telnet h", "telnet", Intent::Network)), kNet);
    EXPECT_EQ(sink_after_ls(sub("socat - tcp:h:9", "socat", Intent::Network)), kNet);
    // Network intent alone is not enough: ssh is neither a known send name nor carries a sending
    // flag.
    EXPECT_EQ(sink_after_ls(sub("ssh h", "ssh", Intent::Network)), std::nullopt);
    // A send name without network intent is no network sink.
    EXPECT_EQ(sink_after_ls(sub("telnet h", "telnet", Intent::Info)), std::nullopt);
    // An exfiltration risk factor that no flag carries makes no sink.
    auto curl_injected = sub("curl $(x)", "curl", Intent::Network);
    // Sets the risk factor and leaves the flag list empty, unlike with_exfil_flag, which fills
    // both.
    curl_injected.risk_factors = {RiskFactor::NetworkExfiltration};
    EXPECT_EQ(sink_after_ls(curl_injected), std::nullopt);
    // A write sink reports its first target with a path, or the empty path.
    EXPECT_EQ(sink_after_ls(sub("touch", "touch", Intent::Write)), file(""));
    EXPECT_EQ(sink_after_ls(sub("rm x", "rm", Intent::Delete)), std::nullopt);
    // No executable: no name-based test applies, the intent still does.
    SubCommandResult unnamed;
    // Starts from a default record instead of sub, so the executable stays unset and only the
    // intent can classify it.
    unnamed.intent = {Intent::Execute};
    unnamed.targets = {TargetPath{}};
    EXPECT_EQ(sink_after_ls(unnamed), kExec);
}

TEST(AnalyzePipeline, OnlyTheConnectorInFrontOfTheSinkCounts) {
    // a | b && c | d: a flow from a reaches d, with b and c standing between
    // them although "&&" separates b from c; nothing ends at c.
    const Subs subs{cat_env(), grep(), ls(), curl_post()};
    // Only the last entry, the pipe in front of curl_post, decides whether flows may end there.
    // Three do: from cat past grep and ls, from grep past ls, and from ls directly.
    const auto result = analyze_pipeline(subs, Ops{P, A, P});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->flow_type, CompoundOperator::Mixed);
    EXPECT_EQ(result->taint_flows,
              (std::vector<TaintFlow>{
                  flow(sensitive(".env"), kPassthrough, kNet, 30, "Sensitive file content sent to network"),
                  flow(kStdin, kPassthrough, kNet, 20, "Local data sent to network"),
                  flow(kStdin, kDirect, kNet, 20, "Local data sent to network"),
              }));

    // "a | b ; c" lists Pipe, Sequence: flows end at b only; "a ; b | c"
    // lists Sequence, Pipe (the connector in front of each command):
    // flows end at c only.
    const Subs three{cat_env(), curl_post(), nc()};
    // nc would be a sink too, but the sequence operator stands in front of it, so only the flow
    // into curl_post remains.
    EXPECT_EQ(analyze_pipeline(three, Ops{P, S})->taint_flows,
              (std::vector<TaintFlow>{flow(sensitive(".env"), kDirect, kNet, 30, "Sensitive file content sent to network")}));
    // Now curl_post is the one cut off, and the flow from cat to nc passes over it, hence the
    // passthrough. The separator between cat and curl_post does not stop that flow.
    EXPECT_EQ(analyze_pipeline(three, Ops{S, P})->taint_flows,
              (std::vector<TaintFlow>{
                  flow(sensitive(".env"), kPassthrough, kNet, 30, "Sensitive file content sent to network")}));
    // A missing entry does not block a pair.
    EXPECT_EQ(analyze_pipeline(three, Ops{P})->taint_flows.size(), 2U);
    EXPECT_EQ(analyze_pipeline(three, Ops{})->taint_flows.size(), 2U);
    // Not joined by a pipe: no flow at all.
    EXPECT_TRUE(analyze_pipeline(Subs{cat_env(), curl_post()}, Ops{A})->taint_flows.empty());
    // Background is ignored when the flow type is worked out, but here it blocks the pair just as
    // "&&" does.
    EXPECT_TRUE(analyze_pipeline(Subs{cat_env(), curl_post()}, Ops{B})->taint_flows.empty());
}

TEST(AnalyzePipeline, EncodingIsFoundByNameAnywhereBetween) {
    // Any encoding name counts and is reported as "base64"; a non-encoding
    // step between gives a passthrough, however many stand there.
    for (const char* encoder : {"od", "xz", "xxd", "gpg", "gzip", "bzip2", "base64", "gunzip", "hexdump", "bunzip2",
                                "/usr/bin/openssl", "uuencode"}) {
        // This intent makes the step neither source nor sink, so the one flow expected below can
        // only be the one from cat, and the encoder is recognised by name alone.
        SubCommandResult step = sub(encoder, encoder, Intent::ProcessControl);
        const auto flows = analyze_pipeline(Subs{cat_env(), rm(), step, rm(), curl_post()}, Ops{P, P, P, P})->taint_flows;
        // Checked before flows[0] is read, which would be undefined on an empty vector.
        ASSERT_EQ(flows.size(), 1U) << encoder;
        EXPECT_EQ(flows[0], flow(sensitive(".env"), kEncoded, kNet, 40, "Sensitive data encoded then exfiltrated"))
            << encoder;
    }
    // Two commands stand between, yet the flow carries a single passthrough entry, not one for
    // each.
    const auto flows = analyze_pipeline(Subs{cat_env(), rm(), rm(), curl_post()}, Ops{P, P, P})->taint_flows;
    ASSERT_EQ(flows.size(), 1U);
    EXPECT_EQ(flows[0].propagators, kPassthrough);
    // The encoder must stand strictly between: as the source or sink it does
    // not count.
    const auto direct = analyze_pipeline(Subs{base64(), curl_post()}, Ops{P})->taint_flows;
    // Escalation stays at 20, the value for plain data; an encoder in between would have raised it
    // to 30.
    EXPECT_EQ(direct, (std::vector<TaintFlow>{flow(kStdin, kDirect, kNet, 20, "Local data sent to network")}));
}

TEST(AnalyzePipeline, LongPipelineKeepsEveryPairApart) {
    // Twenty commands: every one before the last is a source of the one sink
    // at the end; the encoder at position 17 stands between it and the
    // sources before it only.
    Subs subs{cat_env()};
    // These take positions 1 to 16, counting from zero with cat at 0; base64 follows at 17, one
    // more grep at 18 and the sink at 19.
    for (int k = 0; k < 16; ++k) subs.push_back(grep());
    subs.push_back(base64());
    subs.push_back(grep());
    subs.push_back(curl_post());
    // One pipe fewer than there are commands, so each command after the first has a pipe in front
    // of it.
    const auto result = analyze_pipeline(subs, Ops(subs.size() - 1, P));
    std::vector<TaintFlow> expected{
        flow(sensitive(".env"), kEncoded, kNet, 40, "Sensitive data encoded then exfiltrated")};
    // One flow for each grep in front of the encoder. With cat before them, and the encoder and
    // the last grep after them, 19 flows are expected in source order.
    for (int k = 0; k < 16; ++k) expected.push_back(flow(kStdin, kEncoded, kNet, 30, "Data encoded then exfiltrated"));
    expected.push_back(flow(kStdin, kPassthrough, kNet, 20, "Local data sent to network"));  // the encoder itself
    expected.push_back(flow(kStdin, kDirect, kNet, 20, "Local data sent to network"));
    EXPECT_EQ(result->taint_flows, expected);
    // The highest score is curl_post's 60 and the highest escalation 40, which reaches the limit
    // of 100 exactly. The number of flows adds nothing.
    EXPECT_EQ(result->composite_score, 100);
}

TEST(AnalyzePipeline, CompositeScoreIsHighestScorePlusHighestEscalation) {
    struct Case {
        // The bystander is an rm after the sink, part of no flow; its score still competes for the
        // highest one.
        std::uint8_t source_score, sink_score, bystander_score;
        Ops ops;
        std::uint8_t expected;
    };
    // The operators decide whether there is an escalation: {P, S} lets cat reach curl_post and
    // adds 30, while {A, S} allows no flow and leaves the highest score alone. The last row shows
    // that the limit holds without any escalation too.
    const Case cases[] = {
        {30, 75, 0, {P, S}, 100},  // 75 + 30, capped
        {30, 50, 0, {P, S}, 80},   // 50 + 30
        {30, 50, 70, {P, S}, 100}, // bystander's 70 + 30
        {30, 20, 45, {P, S}, 75},  // 45 + 30
        {30, 50, 70, {A, S}, 70},  // no flow: highest score
        {255, 0, 0, {A, S}, 100},  // never above 100
    };
    for (const Case& c : cases) {
        auto source = cat_env();
        // Only the score is overwritten. The commands keep their classification, so the flow and
        // its escalation are the same in each row with a pipe.
        source.score = c.source_score;
        auto sink = curl_post();
        sink.score = c.sink_score;
        auto bystander = rm();
        bystander.score = c.bystander_score;
        const auto result = analyze_pipeline(Subs{source, sink, bystander}, c.ops);
        // Converted to int because a std::uint8_t is streamed as a character, which would make the
        // message unreadable.
        EXPECT_EQ(result->composite_score, c.expected)
            << int(c.source_score) << " " << int(c.sink_score) << " " << int(c.bystander_score);
    }
    // Two flows: the highest escalation counts (40 beats 20); 50 + 40 = 90.
    auto source = cat_env();
    source.score = 50;
    auto sink = curl_post();
    // Lowered from 60, which would otherwise be the highest score and give 60 + 40 = 100; that
    // would hit the limit and hide which values were added.
    sink.score = 10;
    EXPECT_EQ(analyze_pipeline(Subs{source, base64(), sink}, Ops{P, P})->composite_score, 90);
    // 50 + 35 = 85 for a download executed.
    auto get = curl_get();
    get.score = 50;
    auto shell = bash();
    // bash starts with 60, which would give 95; with both commands at 50 the sum shows the
    // escalation clearly.
    shell.score = 50;
    EXPECT_EQ(analyze_pipeline(Subs{get, shell}, Ops{P})->composite_score, 85);
}

}  // namespace
}  // namespace quorvane
