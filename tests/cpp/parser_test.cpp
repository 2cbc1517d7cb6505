/*
 * Pins what parse_command returns for shell text: the commands, the operators between them, the
 * anomalies met and the confidence derived from both. The table tests run many inputs through it,
 * flatten the records with small helpers and compare them with literals. Later tests replace the
 * parse step through parse_command_with, to force a missing tree, a halted parse, an exception or
 * a nested parse, and then check that an ordinary parse on the same thread still gives its usual
 * result. The parsed texts are views into the input, so a string must outlive any text read from
 * its parse.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <tree_sitter/api.h>

#include "parser/entry.hpp"
#include "parser/parser.hpp"

namespace quorvane {
namespace {

using Op = ShellOperator;
using Kind = AnomalyKind;

// An executable of std::nullopt means that no command name was recognised, as for a bare
// assignment or a construct kept whole; it is not the same as an empty name.
struct ExpectedCommand {
    std::string_view text;
    std::optional<std::string_view> executable;
    // The default lets a row stop early: {"a", "a"} expects no arguments and no redirections, and
    // both empty lists are still compared.
    std::vector<std::string_view> arguments = {};
    std::vector<std::string_view> redirections = {};
};

// The number of operators is not tied to the number of commands. "[[ -f x ]] && rm x" expects one
// command and one operator, while "x=$(rm -rf /) y=2" expects two commands and no operator.
struct WalkCase {
    std::string_view input;
    std::vector<ExpectedCommand> commands;
    std::vector<ShellOperator> operators = {};
};

// Copies only views, so the result may outlive the command record but not the input that was
// parsed.
std::vector<std::string_view> argument_texts(const SimpleCommand& command) {
    std::vector<std::string_view> out;
    for (const Argument& argument : command.arguments) out.push_back(argument.text);
    return out;
}

// Keeps the target alone, so "2>&1" shows up in the tables as just "1"; the kind of redirection
// and its descriptor are not compared.
std::vector<std::string_view> redirection_targets(const SimpleCommand& command) {
    std::vector<std::string_view> out;
    for (const Redirection& redirection : command.redirections) out.push_back(redirection.target);
    return out;
}

// Order and repeats are kept, so a comparison fails when a kind is recorded twice or in a
// different place.
std::vector<AnomalyKind> anomaly_kinds(const ParsedCommand& parsed) {
    std::vector<AnomalyKind> out;
    for (const ParseAnomaly& anomaly : parsed.anomalies) out.push_back(anomaly.kind);
    return out;
}

// Blank or comment-only input still yields one command, with empty text and no name, so the
// command list is not empty.
const ExpectedCommand kEmpty{"", std::nullopt};

// Texts are exact source slices, quotes included. For a merged subshell such as "(x=1; a > f; b
// y)" the text is the whole construct: x=1 supplies no name, a becomes the executable, y from the
// later statement joins the arguments, and f is the redirection target.
TEST(ParseCommand, WalksTheTreeIntoCommandsAndOperators) {
    const WalkCase cases[] = {
        // Nothing to run: one empty command.
        {"", {kEmpty}},
        {"  \t\n", {kEmpty}},
        {"# just a comment", {kEmpty}},
        {"ls -la /tmp", {{"ls -la /tmp", "ls", {"-la", "/tmp"}}}},
        // Prefix assignments and declarations.
        {"FOO=1 make", {{"FOO=1 make", "make"}}},
        {"FOO=1", {{"FOO=1", std::nullopt}}},
        {"export FOO=1", {{"FOO=1", std::nullopt}}},
        {"x=$(rm -rf /) y=2", {{"x=$(rm -rf /)", std::nullopt}, {"y=2", std::nullopt}}},
        {"declare -a x=(1 2); local y", {{"x=(1 2)", std::nullopt}}},
        // Operator order: entry k is the connector in front of command k+1,
        // the statement separator included.
        {"a | b && c", {{"a", "a"}, {"b", "b"}, {"c", "c"}}, {Op::Pipe, Op::And}},
        {"a; b", {{"a", "a"}, {"b", "b"}}, {Op::Sequence}},
        {"a && b; c | d", {{"a", "a"}, {"b", "b"}, {"c", "c"}, {"d", "d"}}, {Op::And, Op::Sequence, Op::Pipe}},
        {"a || b && c", {{"a", "a"}, {"b", "b"}, {"c", "c"}}, {Op::Or, Op::And}},
        {"a |& b", {{"a", "a"}, {"b", "b"}}, {Op::Pipe}},
        {"a & b", {{"a", "a"}, {"b", "b"}}, {Op::Sequence}},
        {"a ; # note", {{"a", "a"}}},
        {"# note\nls | cat", {{"ls", "ls"}, {"cat", "cat"}}, {Op::Pipe}},  // a leading comment adds no separator
        {"[[ -f x ]] && rm x", {{"rm x", "rm", {"x"}}}, {Op::And}},
        // Substitutions inside arguments stay in the argument text; outside
        // an argument list they are searched.
        {"echo $(rm -rf /)", {{"echo $(rm -rf /)", "echo", {"$(rm -rf /)"}}}},
        {"$(rm -rf /)", {{"$(rm -rf /)", "$(rm -rf /)"}}},
        {"[[ $(rm -rf /) ]]", {{"rm -rf /", "rm", {"-rf", "/"}}}},
        {R"(echo "a b" 'c')", {{R"(echo "a b" 'c')", "echo", {R"("a b")", "'c'"}}}},
        {R"("rm" -rf x)", {{R"("rm" -rf x)", R"("rm")", {"-rf", "x"}}}},
        // Opaque constructs are kept whole.
        {"if true; then rm -rf /; fi", {{"if true; then rm -rf /; fi", std::nullopt}}},
        {"for f in *; do rm $f; done", {{"for f in *; do rm $f; done", std::nullopt}}},
        {"while true; do rm x; done", {{"while true; do rm x; done", std::nullopt}}},
        {"case x in a) rm y;; esac", {{"case x in a) rm y;; esac", std::nullopt}}},
        {"f() { rm x; }", {{"f() { rm x; }", std::nullopt}}},
        {"{ rm x; }", {{"{ rm x; }", std::nullopt}}},
        {"! rm x", {{"! rm x", std::nullopt}}},
        // The C-style loop is not opaque: its assignment and body are walked.
        {"for ((i=0; i<3; i++)); do rm x; done", {{"i=0", std::nullopt}, {"rm x", "rm", {"x"}}}},
        // Subshells: the leading command of each statement is merged.
        {"(cd /tmp; rm -rf x)", {{"(cd /tmp; rm -rf x)", "cd", {"/tmp", "-rf", "x"}}}},
        {"(cd /tmp && rm -rf x)", {{"(cd /tmp && rm -rf x)", "cd", {"/tmp"}}}},
        {"(a && b && c)", {{"(a && b && c)", "c"}}},  // the nested list is passed over
        {"(cat .env | base64 && curl x)", {{"(cat .env | base64 && curl x)", "cat", {".env"}}}},  // a pipeline leads
        {"(ls -l | wc -l; if a; then b; fi)", {{"(ls -l | wc -l; if a; then b; fi)", "ls", {"-l"}}}},
        {"(x=1; a > f; b y)", {{"(x=1; a > f; b y)", "a", {"y"}, {"f"}}}},
        {"( ( rm x ) )", {{"( ( rm x ) )", std::nullopt}}},
        {"a && (b; c) | d", {{"a", "a"}, {"(b; c)", "b"}, {"d", "d"}}, {Op::And, Op::Pipe}},
        // Redirections.
        {"cat < in > out 2>&1", {{"cat < in > out 2>&1", "cat", {}, {"in", "out", "1"}}}},
        {"a 2> /dev/null", {{"a 2> /dev/null", "a", {}, {"/dev/null"}}}},
        {"cat > a b", {{"cat > a b", "cat", {}, {"b"}}}},  // the last named child is the target
        {R"(ls > "$out")", {{R"(ls > "$out")", "ls", {}, {R"("$out")"}}}},
        {"echo hi > >(cat)", {{"echo hi > >(cat)", "echo", {"hi"}, {">(cat)"}}}},
        {"cat <<< 'hi'", {{"cat <<< 'hi'", "cat", {}, {"<<< 'hi'"}}}},
        {"cat <<EOF\nhi\nEOF\nls", {{"cat <<EOF\nhi\nEOF", "cat", {}, {"<<EOF\nhi\nEOF"}}, {"ls", "ls"}}, {Op::Sequence}},
        {"while read l; do echo $l; done < f", {{"while read l; do echo $l; done < f", std::nullopt, {}, {"f"}}}},
        // A redirection around a pipeline goes to its last command.
        {"a | b > f", {{"a", "a"}, {"b > f", "b", {}, {"f"}}}, {Op::Pipe}},
        {"(a | b) > f", {{"(a | b) > f", std::nullopt, {}, {"f"}}}},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "input: " << c.input);
        const ParsedCommand parsed = parse_command(c.input);
        // The counts must agree before the loop indexes both lists. A failed ASSERT leaves the
        // whole test, so the rows after this one are then not run.
        ASSERT_EQ(parsed.commands.size(), c.commands.size());
        for (std::size_t i = 0; i < c.commands.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "command " << i);
            const SimpleCommand& got = parsed.commands[i];
            const ExpectedCommand& want = c.commands[i];
            EXPECT_EQ(got.text, want.text);
            // An empty optional equals only another empty one, so a name reported for an opaque
            // construct fails here.
            EXPECT_EQ(got.executable, want.executable);
            EXPECT_EQ(argument_texts(got), want.arguments);
            EXPECT_EQ(redirection_targets(got), want.redirections);
        }
        // Compared once per row, outside the command loop, because an operator can stand beside
        // something that produced no command.
        EXPECT_EQ(parsed.operators, c.operators);
    }
}

// The byte FF never occurs in valid UTF-8. The check applies to each slice separately: the second
// command's text spans the bad byte and becomes empty, while "echo" and "x" do not contain it and
// survive.
TEST(ParseCommand, SliceThatIsNotUtf8BecomesEmptyText) {
    const std::string input = "a | echo \xFF x";
    const ParsedCommand parsed = parse_command(input);
    ASSERT_EQ(parsed.commands.size(), 2u);
    EXPECT_EQ(parsed.commands[0].text, "a");
    EXPECT_EQ(parsed.commands[1].text, "");
    EXPECT_EQ(parsed.commands[1].executable, "echo");
    // The unreadable argument keeps its place as an empty text, so "x" stays the second argument.
    EXPECT_EQ(argument_texts(parsed.commands[1]), (std::vector<std::string_view>{"", "x"}));
}

TEST(ParseCommand, EveryTextIsASliceOfTheInput) {
    const std::string input = "FOO=1 git commit -m \"x\" > log 2>&1 && (cd /tmp; rm -rf y) | tee out";
    const ParsedCommand parsed = parse_command(input);
    // Addresses are compared as integers because ordering pointers that may belong to different
    // objects has no specified result in C++.
    const auto begin = reinterpret_cast<std::uintptr_t>(input.data());
    const auto inside = [&](std::string_view text) {
        const auto start = reinterpret_cast<std::uintptr_t>(text.data());
        // An empty view is rejected, since its address would prove nothing. A slice may end
        // exactly at the end of the input, hence the <= on the upper bound.
        return !text.empty() && start >= begin && start + text.size() <= begin + input.size();
    };
    for (const SimpleCommand& command : parsed.commands) {
        EXPECT_TRUE(inside(command.text));
        // Each command in this input is expected to have a name, and the ASSERT keeps the next
        // line from dereferencing an empty optional.
        ASSERT_TRUE(command.executable);
        EXPECT_TRUE(inside(*command.executable));
        for (const Argument& argument : command.arguments) EXPECT_TRUE(inside(argument.text));
        for (const Redirection& redirection : command.redirections) EXPECT_TRUE(inside(redirection.target));
    }
}

// The input is an owning string because one row is built from a temporary with an embedded NUL; a
// view of that temporary would dangle.
struct AnomalyCase {
    std::string input;
    std::vector<AnomalyKind> anomalies;
    ParseConfidence confidence;
};

// Only a parse error lowers the confidence. Control characters, Unicode whitespace and ANSI-C
// quoting are recorded but leave it at Full.
TEST(ParseCommand, RecordsAnomaliesAndDerivesConfidence) {
    // Literals are split where a hex escape is followed by a hex digit: "\xA0" written directly
    // before a or b would be read as one longer escape.
    const AnomalyCase cases[] = {
        {"ls -la", {}, ParseConfidence::Full},
        {"echo a\tb\nls\r", {}, ParseConfidence::Full},  // TAB, LF, CR do not count
        {"echo \\; x", {}, ParseConfidence::Full},
        {"echo a\x0B", {Kind::ControlCharacters}, ParseConfidence::Full},
        {"echo a\x0C", {Kind::ControlCharacters}, ParseConfidence::Full},
        {"echo a\x7F", {Kind::ControlCharacters}, ParseConfidence::Full},
        {std::string("echo a\0b", 8), {Kind::ControlCharacters}, ParseConfidence::Full},
        {"echo\xC2\xA0" "a\xC2\xA0" "b", {Kind::UnicodeWhitespace}, ParseConfidence::Full},  // two, one entry
        {"echo a\xC2\x85", {Kind::UnicodeWhitespace}, ParseConfidence::Full},              // U+0085
        {"echo a\xE2\x80\x8A", {Kind::UnicodeWhitespace}, ParseConfidence::Full},          // U+200A
        {"echo a\xE2\x80\xA8", {Kind::UnicodeWhitespace}, ParseConfidence::Full},          // U+2028
        {"echo a\xE2\x80\xA9", {Kind::UnicodeWhitespace}, ParseConfidence::Full},          // U+2029
        {"echo a\xE3\x80\x80", {Kind::UnicodeWhitespace}, ParseConfidence::Full},          // U+3000
        {"echo a\xE2\x80\x8B", {}, ParseConfidence::Full},                                 // U+200B is not White_Space
        {"echo caf\xC3\xA9", {}, ParseConfidence::Full},
        {"echo \xE2\xC2\xA0", {Kind::UnicodeWhitespace}, ParseConfidence::Full},  // decoding resumes after a bad byte
        {"echo $'\\x41'", {Kind::AnsiCQuoting}, ParseConfidence::Full},
        // Error nodes: confidence from what was still recognised.
        {"if", {Kind::ParseError}, ParseConfidence::Fallback},
        {"ls )", {Kind::ParseError}, ParseConfidence::Partial},
        {"ls &&", {Kind::ParseError}, ParseConfidence::Partial},
        {"if \x01\xC2\xA0$'x'", {Kind::ControlCharacters, Kind::UnicodeWhitespace, Kind::AnsiCQuoting, Kind::ParseError},
         ParseConfidence::Fallback},
    };
    for (const AnomalyCase& c : cases) {
        // PrintToString escapes the control and non-ASCII bytes, which keeps the failing input
        // readable in the trace.
        SCOPED_TRACE(testing::Message() << "input: " << testing::PrintToString(c.input));
        const ParsedCommand parsed = parse_command(c.input);
        // The order of the entries counts too. The last row contains all four kinds and fixes it:
        // control characters, Unicode whitespace, ANSI-C quoting, then the parse error.
        EXPECT_EQ(anomaly_kinds(parsed), c.anomalies);
        EXPECT_EQ(parse_confidence(parsed), c.confidence);
        EXPECT_FALSE(parsed.commands.empty());
        for (const ParseAnomaly& anomaly : parsed.anomalies)
            EXPECT_EQ(anomaly.message, anomaly.kind == Kind::ParseError ? kErrorNodesMessage : "");
    }
}

// Calls parse_confidence on hand-built records, listed as commands, operators, anomalies. Without
// a parse error the result is Full even if no command has a name.
TEST(ParseConfidence, FollowsParseErrorAndWhatWasRecognised) {
    const ParseAnomaly error{Kind::ParseError, kErrorNodesMessage};
    const ParseAnomaly other{Kind::AnsiCQuoting, {}};
    const SimpleCommand named{"ls", "ls", {}, {}};
    const SimpleCommand unnamed{"x=1", std::nullopt, {}, {}};

    EXPECT_EQ(parse_confidence({{unnamed}, {}, {other}}), ParseConfidence::Full);
    // With a parse error, two commands are enough for Partial although neither has a name. A
    // single command needs a name, and without one the result is Fallback.
    EXPECT_EQ(parse_confidence({{unnamed, unnamed}, {}, {error}}), ParseConfidence::Partial);
    EXPECT_EQ(parse_confidence({{named}, {}, {other, error}}), ParseConfidence::Partial);
    EXPECT_EQ(parse_confidence({{unnamed}, {}, {error}}), ParseConfidence::Fallback);
}

// A parse step that returns null stands for a failed parse. The pipe in the input is then not
// split: one nameless command holds the whole string and there are no operators.
TEST(ParseCommand, WithoutATreeTheWholeInputIsOneCommand) {
    const std::string input = "echo $'a' | sh";
    const ParsedCommand parsed =
        parser::parse_command_with(input, [](TSParser*, std::string_view) -> TSTree* { return nullptr; });
    ASSERT_EQ(parsed.commands.size(), 1u);
    EXPECT_EQ(parsed.commands[0], (SimpleCommand{input, std::nullopt, {}, {}}));
    EXPECT_TRUE(parsed.operators.empty());
    // The quoting anomaly is expected even without a tree and comes before the parse error, whose
    // message differs from the one used for error nodes.
    EXPECT_EQ(parsed.anomalies,
              (std::vector<ParseAnomaly>{{Kind::AnsiCQuoting, {}}, {Kind::ParseError, kNoTreeMessage}}));
    EXPECT_EQ(parse_confidence(parsed), ParseConfidence::Fallback);
}

// Runs fn on a thread with a small stack, so that any walk that recurses
// once per nesting level fails here instead of passing on a large main stack.
void run_on_small_stack(const std::function<void()>& fn) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // With kDepth nested levels, 512 KiB leaves about 5 bytes of stack per level (524288 /
    // 100000), far less than any call frame, so recursion by level cannot pass unnoticed.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
    pthread_t thread;
    // pthread_create takes a plain function pointer, which a lambda without captures converts to;
    // fn therefore travels through the void* argument.
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // Passing the address of fn is sound only because the join below finishes before this function
    // returns. The const_cast just satisfies the void* parameter, and the trampoline restores the
    // const before calling.
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, const_cast<std::function<void()>*>(&fn)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Reserves the exact final size, so the long inputs are built without regrowing; zero times gives
// an empty string.
std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

constexpr std::size_t kDepth = 100000;

TEST(ParseCommand, SurvivesDeepNesting) {
    // An ASSERT in here returns from the lambda only. The thread then ends normally and is still
    // joined.
    run_on_small_stack([] {
        // Unclosed openers: an erroneous tree from which nothing is recognised.
        for (const std::string_view opener : {"(", "$(", "{ ", "[[ $("}) {
            SCOPED_TRACE(testing::Message() << "opener: " << opener);
            // The repeated string is a temporary that is gone after this statement, so the checks
            // that follow compare no command text.
            const ParsedCommand parsed = parse_command(repeat(opener, kDepth));
            // A single entry is expected for 100000 unclosed openers: the error is recorded once
            // per parse, not once per opener.
            EXPECT_EQ(anomaly_kinds(parsed), std::vector<AnomalyKind>{Kind::ParseError});
            EXPECT_EQ(parse_confidence(parsed), ParseConfidence::Fallback);
        }

        // Closed subshells: one command, the inner subshell contributes nothing.
        const std::string subshells = repeat("( ", kDepth) + "rm x" + repeat(" )", kDepth);
        ParsedCommand parsed = parse_command(subshells);
        ASSERT_EQ(parsed.commands.size(), 1u);
        EXPECT_EQ(parsed.commands[0].text, subshells);
        EXPECT_FALSE(parsed.commands[0].executable);

        // Closed substitutions in command position: one command named by all of it.
        const std::string substitutions = repeat("$(", kDepth) + "rm" + repeat(")", kDepth);
        parsed = parse_command(substitutions);
        ASSERT_EQ(parsed.commands.size(), 1u);
        EXPECT_EQ(parsed.commands[0].executable, substitutions);

        // Transparent constructs nested deeply: the walk reaches the innermost command.
        // (The records are views: the string must outlive them.)
        const std::string transparent = repeat("[[ $(", kDepth) + "rm x" + repeat(") ]]", kDepth);
        parsed = parse_command(transparent);
        EXPECT_TRUE(parsed.anomalies.empty());
        ASSERT_EQ(parsed.commands.size(), 1u);
        EXPECT_EQ(parsed.commands[0].text, "rm x");

        // A long chain nests lists one per connector.
        const std::string chain = "a" + repeat(" && a", kDepth - 1);
        // The first "a" plus 99999 copies of " && a" makes 100000 commands joined by 99999
        // operators.
        parsed = parse_command(chain);
        EXPECT_EQ(parsed.commands.size(), kDepth);
        EXPECT_EQ(parsed.operators, std::vector<ShellOperator>(kDepth - 1, Op::And));
    });
}

TEST(ParseCommand, HandlesALargeCommand) {
    const std::size_t count = 128 * 1024;
    // "echo" is followed by count - 1 times "ab" and one "end", which makes exactly count
    // arguments, 131072 in all.
    const std::string input = "echo" + repeat(" ab", count - 1) + " end";
    const ParsedCommand parsed = parse_command(input);
    ASSERT_EQ(parsed.commands.size(), 1u);
    EXPECT_EQ(parsed.commands[0].text, input);
    ASSERT_EQ(parsed.commands[0].arguments.size(), count);
    EXPECT_EQ(parsed.commands[0].arguments.back().text, "end");
    // Compares addresses, not contents: the last argument must begin three bytes before the end of
    // the input, which a copied text would not.
    EXPECT_EQ(parsed.commands[0].arguments.back().text.data(), input.data() + input.size() - 3);
}

// Texts are compared by content, so two results can be equal without sharing a buffer, provided
// each buffer is still alive.
void expect_same_parse(const ParsedCommand& got, const ParsedCommand& want) {
    EXPECT_EQ(got.commands, want.commands);
    EXPECT_EQ(got.operators, want.operators);
    EXPECT_EQ(got.anomalies, want.anomalies);
}

// A parse that its progress callback halts at once: it returns no tree and
// leaves the parse in the parser, to be resumed by the next call.
TSTree* halted_parse(TSParser* parser, std::string_view source) {
    // The payload is the address of the by-value parameter, so it is valid only for the duration
    // of this call.
    const TSInput input{&source,
                        [](void* payload, std::uint32_t byte, TSPoint, std::uint32_t* read) -> const char* {
                            const auto* whole = static_cast<const std::string_view*>(payload);
                            // Clamping the offset keeps the subtraction below from wrapping. At or
                            // past the end the callback reports zero bytes, which tree-sitter
                            // takes as the end of the input.
                            const std::size_t at = std::min<std::size_t>(byte, whole->size());
                            *read = static_cast<std::uint32_t>(whole->size() - at);
                            return whole->data() + at;
                        },
                        TSInputEncodingUTF8, nullptr};
    // Returning true from the progress callback tells tree-sitter to stop.
    const TSParseOptions options{nullptr, [](TSParseState*) { return true; }};
    return ts_parser_parse_with_options(parser, nullptr, input, options);
}

// The thread's parser is kept between parses: whatever a parse step leaves in
// it (a halted parse waiting to be resumed, an exception thrown half-way, a
// parse inside the parse) must not reach the next parse on that thread.
TEST(ParseCommand, EachParseStartsAfreshOnTheThreadsParser) {
    // About 8800 bytes (400 pieces of 22, plus "ls"). tree-sitter consults the progress callback
    // only at intervals, so a very short input could finish before it is halted.
    const std::string long_input = repeat("cat a.txt | grep b && ", 400) + "ls";
    const std::string next = "rm -rf /tmp/x | tee log; echo $(id)";
    ParsedCommand fresh_long, fresh_next;
    std::thread([&] {  // a thread whose parser has parsed nothing else
        fresh_long = parse_command(long_input);
        fresh_next = parse_command(next);
    }).join();

    // Halted by its progress callback: tree-sitter keeps the parse to resume.
    const auto halted = [](TSParser* parser, std::string_view source) -> TSTree* {
        return halted_parse(parser, source);
    };
    const ParsedCommand cut = parser::parse_command_with(long_input, halted);
    EXPECT_EQ(cut.anomalies.back(), (ParseAnomaly{Kind::ParseError, kNoTreeMessage}));
    // The second input differs from the halted one, so a resumed parse would show up as commands
    // taken from long_input.
    expect_same_parse(parse_command(next), fresh_next);

    // Thrown after a whole parse and after a halted one.
    const auto throws_after = [](TSParser* parser, std::string_view source) -> TSTree* {
        // The tree is freed here because the step throws and never hands it over to its caller.
        ts_tree_delete(parser::parse_whole_source(parser, source));
        throw std::runtime_error("step failed");
    };
    EXPECT_THROW(parser::parse_command_with(long_input, throws_after), std::runtime_error);
    expect_same_parse(parse_command(next), fresh_next);
    const auto halts_then_throws = [](TSParser* parser, std::string_view source) -> TSTree* {
        // Confirms that the parse really was halted; otherwise the throw would repeat the previous
        // case and leave nothing to resume.
        EXPECT_EQ(halted_parse(parser, source), nullptr);
        throw std::runtime_error("step failed");
    };
    EXPECT_THROW(parser::parse_command_with(long_input, halts_then_throws), std::runtime_error);
    expect_same_parse(parse_command(next), fresh_next);

    // A parse inside the parse step, between the outer parse and its walk.
    const auto nested = [](TSParser* parser, std::string_view source) -> TSTree* {
        // A tree-sitter tree does not depend on the parser once it has been returned, so this one
        // stays valid while the inner call uses the thread's parser.
        TSTree* tree = parser::parse_whole_source(parser, source);
        (void)parse_command("echo inner | wc -c");
        return tree;
    };
    expect_same_parse(parser::parse_command_with(long_input, nested), fresh_long);
    expect_same_parse(parse_command(long_input), fresh_long);
}

}  // namespace
}  // namespace quorvane
