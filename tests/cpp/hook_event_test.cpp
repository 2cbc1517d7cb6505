// The hook's one-pass event reader against the JSON library of the
// command's other modes: the same texts accepted, the same fields read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "cli.hpp"

namespace quorvane::cli {
namespace {

using Kind = EventField::Kind;

// What the library reads of the same fields; nothing when it refuses the text.
std::optional<EventFields> library_fields(const std::string& text) {
    nlohmann::json event;
    try {
        // The whole text must be one JSON value, so "true false" and "[1,]" throw here. So does a
        // number too large for a double, such as 1e400.
        event = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception&) {  // a syntax error or a number out of range
        return std::nullopt;
    }
    EventFields fields;
    // Valid JSON that is no object, such as [] or 1, is accepted with its fields left at their
    // defaults; that is a different result from a refusal.
    if (!event.is_object()) return fields;
    fields.is_object = true;
    // An absent key returns the default EventField. For a repeated key the library keeps the last
    // value, so the reader must do the same: "Bash" then "Write" reads as "Write".
    const auto field = [](const nlohmann::json& object, const char* name) {
        EventField out;
        const auto found = object.find(name);
        if (found == object.end()) return out;
        // Numbers, booleans and arrays all fall into Other, and text is filled for strings alone.
        out.kind = found->is_string() ? Kind::String
                   : found->is_null() ? Kind::Null
                   : found->is_object() ? Kind::Object
                                        : Kind::Other;
        if (found->is_string()) out.text = found->get<std::string>();
        return out;
    };
    fields.hook_event_name = field(event, "hook_event_name");
    fields.tool_name = field(event, "tool_name");
    fields.tool_input = field(event, "tool_input");
    fields.cwd = field(event, "cwd");
    // The kind check comes first because operator[] on this mutable object would insert a null for
    // a missing key. A "command" nested deeper inside tool_input is not picked up.
    if (fields.tool_input.kind == Kind::Object) fields.command = field(event["tool_input"], "command");
    return fields;
}

// Just EventSyntaxError counts as a refusal; another exception escapes and fails the test.
std::optional<EventFields> reader_fields(const std::string& text) {
    try {
        return read_event_fields(text);
    } catch (const EventSyntaxError&) {
        return std::nullopt;
    }
}

// Flattens a result into one string, the object flag and then kind:text for the five fields, so
// that a failed comparison prints both sides in readable form.
std::string describe(const std::optional<EventFields>& fields) {
    if (!fields) return "refused";
    std::string out = fields->is_object ? "object" : "other";
    for (const EventField* f : {&fields->hook_event_name, &fields->tool_name, &fields->tool_input, &fields->cwd,
                                &fields->command})
        out += " " + std::to_string(static_cast<int>(f->kind)) + ":" + f->text;
    return out;
}

void expect_same(const std::string& text) {
    EXPECT_EQ(describe(reader_fields(text)), describe(library_fields(text))) << text.substr(0, 200);
}

TEST(HookEventReader, AgreesWithTheLibraryOnTableCases) {
    // The numbers lie on both sides of a double's range: the 30-digit integer fits as a double,
    // while 1 followed by 400 zeros overflows. The 100000 nested arrays check that depth alone
    // neither refuses the text nor exhausts the stack.
    const std::vector<std::string> cases = {
        R"({"hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"ls -la"},"cwd":"/p"})",
        "\xEF\xBB\xBF{\"cwd\":null}", " \t\r\n{ } \n", "{}", "[]", "\"Bash\"", "1", "-0.5e+3", "1e400", "-1e309",
        "123456789012345678901234567890", "1" + std::string(400, '0'), "01", "1.", ".5", "-", "+1", "1e", "tru",
        "true false", "nul", "{\"a\":1,}", "[1,]", "{,}", "{\"a\"}", "{\"a\" 1}", "{1:2}", "[" , "{\"a\":[[[{}]]]}",
        std::string(100000, '[') + std::string(100000, ']'), std::string(1000, '['),
        R"({"tool_input":{"command":"a\"b\\c\/d\b\f\n\r\t\u0000\u00e9\u20AC\ud83d\ude00"}})",
        R"({"tool_input":{"command":"\ud83d"}})", R"({"tool_input":{"command":"\ude00"}})",
        R"({"tool_input":{"command":"\ud83d\u0041"}})", R"({"tool_input":{"command":"\u12G4"}})",
        R"({"tool_input":{"command":"\x"}})", "{\"tool_input\":{\"command\":\"a\tb\"}}",
        "{\"tool_input\":{\"command\":\"caf\xC3\xA9 \xE2\x98\x83 \xF0\x9F\x98\x80\"}}",
        "{\"cwd\":\"\xC0\xAF\"}", "{\"cwd\":\"\xED\xA0\x80\"}", "{\"cwd\":\"\xF4\x90\x80\x80\"}", "{\"cwd\":\"\xE2\x98\"}",
        "{\"cwd\":\"\xFF\"}", "{\"cwd\":\"a\x7F" "b\"}", "{\"cwd\":\"abc", "{\"cwd\":\"abcdefghijklmnop\\",
        R"({"tool_name":"Bash","tool_name":"Write"})", R"({"tool_input":{"command":"ls"},"tool_input":"x"})",
        R"({"tool_input":{"command":"ls","command":7}})", R"({"tool_input":{"command":["ls"]},"cwd":7})",
        R"({"tool_input":{"nested":{"command":"no"}},"cwd":{"a":[1,2,{"b":null}]}})",
        R"({"hook_event_name":null,"tool_name":true,"tool_input":null,"cwd":false})", "{\"a\":1}\x00",
        "{\"a\":1} x", "",
    };
    for (const std::string& text : cases) expect_same(text);
}

TEST(HookEventReader, AgreesWithTheLibraryOnMutatedEvents) {
    const std::string base =
        R"({"session_id":"s1","hook_event_name":"PreToolUse","tool_name":"Bash","tool_input":{"command":"cat <<EOF\n)"
        R"(caf\u00e9 \"x\" \\ \ud83d\ude00 )" "\xE2\x98\x83" R"(\nEOF","description":"d"},"cwd":"/p","n":[1,-2.5e3,true,null]})";
    const std::string pieces[] = {"\"", "\\", "{", "}", "[", "]", ",", ":", " ", "\\u", "\\ud83d", "1e999", "-",
                                  "0", "n", "\xC3", "\xA9", "\x01", "\n", "null", "\"cwd\":1,", "\"command\":\"x\","};
    // The fixed seed gives the same mutations on each run, so a failure can be repeated.
    std::mt19937 random(20270103);
    for (int round = 0; round < 20000; ++round) {
        std::string text = base;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size: erase then removes nothing, insert appends, and the
            // overwrite below is skipped. The added 1 also keeps the modulus above zero for an
            // empty text.
            const std::size_t at = random() % (text.size() + 1);
            switch (random() % 3) {
                // Removes one to four bytes, fewer at the end of the text, and so can split an
                // escape or a UTF-8 sequence.
                case 0: text.erase(at, 1 + random() % 4); break;
                case 1: text.insert(at, pieces[random() % std::size(pieces)]); break;
                default:
                    if (at < text.size()) text[at] = pieces[random() % std::size(pieces)][0];
            }
        }
        expect_same(text);
        // Stops at the first disagreement instead of reporting up to 20000 of them.
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(HookEventReader, ReadsLongCommandsWhole) {
    std::string command;
    // Builds about 104 kB in which each line holds a tab, quotes, a backslash and a newline, which
    // dump() must escape, beside a raw two-byte character that it leaves as it is.
    for (int i = 0; i < 5000; ++i) command += "line " + std::to_string(i) + " caf\xC3\xA9\t\"q\"\\\n";
    const std::string text = nlohmann::json({{"tool_input", {{"command", command}}}}).dump();
    const EventFields fields = read_event_fields(text);
    EXPECT_EQ(fields.command.text, command);
}

}  // namespace
}  // namespace quorvane::cli
