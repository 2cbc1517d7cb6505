// Building ProjectRules from the text of a rules file. Only a document that
// is not TOML fails; inside a valid document every field is read leniently:
// elements of the wrong shape are skipped and values of the wrong type fall
// back to their defaults.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/toml_mended.hpp"

#include "quorvane/project_rules.hpp"

namespace quorvane {
namespace {

// Deeper than any real rules file. The TOML reader walks the finished tree
// recursively, so a document nesting tables without bound (a key of a
// hundred thousand dotted parts fits in a few hundred kilobytes) would
// exhaust the stack; such a document is refused before it is read.
constexpr std::size_t kMaxDepth = 256;

// These three stand in for a pattern written as a plain string, and for a table whose "reason" is
// missing or not a string. An empty "reason" string is kept as it is.
constexpr std::string_view kAllowReason = "Allowed by project rules";
constexpr std::string_view kAskReason = "Asked by project rules";
constexpr std::string_view kBlockReason = "Blocked by project rules";

// Collects what the reading ignores or replaces by a default, with the line
// it stands on; does nothing when nobody asked.
class Warnings {
public:
    // The vector is borrowed and has to outlive this object. Warnings are appended to whatever it
    // already holds; null turns collecting off.
    explicit Warnings(std::vector<RulesWarning>* out) noexcept : out_(out) {}

    // `loses_rule` separates a warning that costs the user a rule from one about a detail such as
    // an unknown key. Callers that leave it out get false.
    void add(const toml::source_region& where, std::string message, bool loses_rule = false) const {
        if (out_ != nullptr) out_->push_back(RulesWarning{where.begin.line, std::move(message), loses_rule});
    }
    void add(const toml::node& node, std::string message, bool loses_rule = false) const {
        add(node.source(), std::move(message), loses_rule);
    }

    // Lets the checks that exist only to produce warnings return before doing any work.
    bool wanted() const noexcept { return out_ != nullptr; }
    // Serves as a bookmark: taken before an entry is checked, it is the index of that entry's
    // first warning, which mark_losses_from takes later. It includes warnings that were in the
    // vector beforehand.
    std::size_t count() const noexcept { return out_ != nullptr ? out_->size() : 0; }
    // The warnings from index `first` on concern a block or ask rule that
    // was dropped.
    void mark_losses_from(std::size_t first) const {
        // Marks everything up to the current end, so it has to be called before another entry adds
        // its own warnings.
        if (out_ == nullptr) return;
        for (std::size_t i = first; i < out_->size(); ++i) (*out_)[i].loses_rule = true;
    }

private:
    // Not owned. Because only the pointer is const in the const methods, they can still append to
    // the vector it points to.
    std::vector<RulesWarning>* out_;
};

// Gives names such as "ask[2]", counted from zero. Callers advance the index for skipped elements
// too, so the name matches the position in the file.
std::string element_name(std::string_view list, std::size_t index) {
    return std::string(list) + "[" + std::to_string(index) + "]";
}

// get_as gives null both for a missing key and for a value of another type, so the two cases look
// the same to callers. An empty string counts as present.
std::optional<std::string> string_of(const toml::table& table, std::string_view key) {
    if (const auto* text = table.get_as<std::string>(key)) return text->get();
    return std::nullopt;
}

// The fallback replaces a missing or mistyped value only; an empty string in the file is returned
// as empty.
std::string string_or(const toml::table& table, std::string_view key, std::string_view fallback) {
    if (auto text = string_of(table, key)) return std::move(*text);
    return std::string(fallback);
}

// A non-empty string under `key`, or nothing.
std::optional<std::string> required_string(const toml::table& table, std::string_view key) {
    auto text = string_of(table, key);
    if (text && text->empty()) text.reset();
    return text;
}

// An integer outside the range is pulled to the nearer end rather than replaced by the fallback:
// with 0 to 100, 250 reads as 100 and -5 as 0. The fallback is for a missing key or another type,
// and a float such as 7.5 is another type. Callers rely on the range when they cast the result to
// an 8-bit field.
std::int64_t integer_or(const toml::table& table, std::string_view key, std::int64_t low, std::int64_t high,
                        std::int64_t fallback) {
    if (const auto* number = table.get_as<std::int64_t>(key)) return std::clamp(number->get(), low, high);
    return fallback;
}

// The array under `key`; a missing key or another type reads as empty.
const toml::array* array_of(const toml::table& table, std::string_view key) {
    // Static, so that the returned pointer stays valid after the call and callers can loop over
    // the result without a null check.
    static const toml::array empty;
    const auto* array = table.get_as<toml::array>(key);
    return array != nullptr ? array : &empty;
}

// The array under a top-level key, with a warning when the key holds
// something else.
const toml::array* list_of(const toml::table& document, std::string_view key, const Warnings& warnings) {
    // A missing key is normal and gives no warning. When "block" or "ask" holds something else,
    // the whole list is lost, so that warning is marked as losing a rule.
    if (const toml::node* value = document.get(key); value != nullptr && !value->is_array())
        warnings.add(*value, "top level: '" + std::string(key) + "' is not an array; ignored",
                     key == "block" || key == "ask");
    return array_of(document, key);
}

// Warnings for the fields of a table entry that are present with the wrong
// type; each field is (key, expected, outcome).
struct FieldType {
    // The views are not copies; callers fill them with string literals, which outlive the call.
    std::string_view key;
    bool (*is_right)(const toml::node&);
    std::string_view expected;
    std::string_view outcome;
};

// Free functions, because FieldType holds a plain function pointer and the node's own is_string
// and its siblings are member functions.
bool is_string(const toml::node& node) { return node.is_string(); }
bool is_integer(const toml::node& node) { return node.is_integer(); }
bool is_array(const toml::node& node) { return node.is_array(); }

// Only reports; it changes no value and tells the caller nothing. The readers test the types again
// through get_as and apply the defaults themselves, so an outcome text such as "50 used" has to be
// kept in step with the fallback that the reader passes.
void check_fields(const toml::table& entry, std::string_view where, std::initializer_list<FieldType> fields,
                  const Warnings& warnings) {
    if (!warnings.wanted()) return;
    std::vector<std::string_view> known;
    for (const FieldType& field : fields) {
        // Recorded before the type is tested, so a known key with a value of the wrong type is not
        // reported a second time as unknown.
        known.push_back(field.key);
        const toml::node* value = entry.get(field.key);
        if (value != nullptr && !field.is_right(*value))
            warnings.add(*value, std::string(where) + ": '" + std::string(field.key) + "' is not " +
                                     std::string(field.expected) + "; " + std::string(field.outcome));
    }
    for (const auto& [key, value] : entry) {
        if (std::find(known.begin(), known.end(), key.str()) != known.end()) continue;
        // Placed at the key, not at its value, so the line is the one where the unknown name is
        // written.
        warnings.add(key.source(), std::string(where) + ": unknown key '" + std::string(key.str()) + "' ignored");
    }
}

// Entries are added in file order, and apply_score_overrides depends on that: for two entries with
// the same command the earlier one decides.
void read_overrides(const toml::table& document, ProjectRules& rules, const Warnings& warnings) {
    std::size_t index = 0;
    for (const toml::node& element : *list_of(document, "overrides", warnings)) {
        const std::string where = element_name("overrides", index++);
        const auto* entry = element.as_table();
        if (entry == nullptr) {
            warnings.add(element, where + ": not a table; ignored");
            continue;
        }
        check_fields(*entry, where,
                     {{"command", is_string, "a string", "entry ignored"},
                      {"score", is_integer, "an integer", "0 used"},
                      {"reason", is_string, "a string", "ignored"}},
                     warnings);
        auto command = required_string(*entry, "command");
        if (!command) {
            // Covers a missing command and an empty one. A command of the wrong type was already
            // reported by check_fields, and a second warning would repeat it.
            if (entry->get_as<std::string>("command") != nullptr || entry->get("command") == nullptr)
                warnings.add(element, where + ": no command; ignored");
            continue;
        }
        // The cast loses nothing because integer_or has limited the score to 0 to 100. A missing
        // score becomes 0, a floor that raises no score.
        rules.overrides.push_back(ScoreOverride{
            std::move(*command), static_cast<std::uint8_t>(integer_or(*entry, "score", 0, 100, 0)),
            string_of(*entry, "reason")});
    }
}

// One element of "allow", "ask" or "block": a pattern string, or a table with
// "pattern" and "reason" (and, for "block", "mitre"). Gives the pattern and
// the table (null for a string) when the element is usable.
struct PatternElement {
    std::string pattern;
    // Points into the parsed document, so it is usable only while that document is alive.
    const toml::table* table = nullptr;
};

// Why a pattern can never match what its author meant, or nothing.
std::optional<std::string> pattern_fault(std::string_view pattern) {
    // The words are views into `pattern`, split at blanks and tabs, so runs of blanks and blanks
    // at either end make no empty words.
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < pattern.size()) {
        while (i < pattern.size() && (pattern[i] == ' ' || pattern[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < pattern.size() && pattern[i] != ' ' && pattern[i] != '\t') ++i;
        if (i > start) words.push_back(pattern.substr(start, i - start));
    }
    if (words.empty()) return std::string("empty pattern; it matches nothing");
    // Also catches a pattern that is nothing but "*".
    if (words.front() == "*") return std::string("a pattern that begins with '*' matches nothing");
    // Checks the words strictly between the first and the last. In "git * main" the word at index
    // 1 is "*", so it is reported; in "npm test *" only "test" is looked at and the final "*"
    // passes. Writing w + 1 < size avoids subtracting from an unsigned size.
    for (std::size_t w = 1; w + 1 < words.size(); ++w)
        if (words[w] == "*")
            return std::string("'*' stands for further words only as the last word; this pattern matches only a "
                               "literal '*' there");
    return std::nullopt;
}

// A pattern written in an agent client's own form, read as the same rule:
// Bash(npm test:*) and "npm test:*" are "npm test *", Bash(ls) is "ls",
// run_shell_command(git diff) and ShellTool(git diff), which match by prefix,
// are "git diff *". Another client tool's rule (Read(...), WebFetch(...)) is
// refused. The pattern as it is when it is in none of these forms.
struct ClientForm {
    std::string pattern;
    // When this is set, the caller drops the element and does not use `pattern`.
    std::optional<std::string> refusal;
};
ClientForm client_form(std::string_view pattern) {
    // Blanks are trimmed on a view only for recognising a form; a pattern in none of the forms is
    // returned with its blanks.
    std::string_view text = pattern;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // A call needs a tool name of letters, digits and underscores right up to the first
    // parenthesis, and a closing one at the very end. "echo $(date)" is therefore an ordinary
    // pattern: a blank and a "$" stand before its parenthesis.
    const std::size_t open = text.find('(');
    const bool call = open != std::string_view::npos && open > 0 && text.ends_with(')') &&
                      std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(open), [](char c) {
                          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
                      });
    bool prefix = false;
    if (call) {
        const std::string_view tool = text.substr(0, open);
        // Cuts out what is between the parentheses. For "Bash(ls)" the size is 8 and `open` is 4,
        // which leaves 8 - 4 - 2 = 2 characters from index 5. The two parentheses are different
        // characters, so the length cannot drop below zero; "Bash()" gives 0.
        text = text.substr(open + 1, text.size() - open - 2);
        if (tool == "run_shell_command" || tool == "ShellTool") prefix = true;
        else if (tool != "Bash")
            return ClientForm{std::string(pattern), "'" + std::string(tool) +
                                                        "(...)' is a rule of another tool of an agent client; quorvane "
                                                        "rules are shell commands (Bash(npm test:*) is \"npm test *\")"};
        // Bash(), Bash(*) and Bash(:*) name no command at all. This has to come before the ":*"
        // ending is removed, which would leave an empty text and turn the last of them into " *".
        if (text.empty() || text == "*" || text == ":*")
            return ClientForm{std::string(pattern), std::string("a rule for every shell command; write the commands out")};
    }
    // Applies inside a call and to a bare pattern alike: "npm test:*" is cut to "npm test" and
    // gets its " *" back below.
    if (text.ends_with(":*")) {
        text.remove_suffix(2);
        prefix = true;
    }
    if (!call && !prefix) return ClientForm{std::string(pattern), std::nullopt};
    std::string out(text);
    // The test keeps a pattern that already ends in " *" from getting a second one:
    // run_shell_command(git *) stays "git *", while run_shell_command(git diff) becomes "git diff
    // *".
    if (prefix && !out.ends_with(" *")) out += " *";
    return ClientForm{std::move(out), std::nullopt};
}

// Turns one list element into a pattern, or gives nothing when the caller has to skip it.
// `tightens` is true for "ask" and "block", where dropping an element removes a restriction; it
// decides whether the warnings about a dropped element are marked as losing a rule.
std::optional<PatternElement> pattern_element(const toml::node& element, const std::string& where, bool with_mitre,
                                              bool tightens, const Warnings& warnings) {
    // A pattern that can never match is an error: the file counts as broken.
    const auto read = [&](const std::string& written) -> std::optional<std::string> {
        ClientForm form = client_form(written);
        // The warning is marked as losing a rule whichever list the element is in, "allow"
        // included.
        if (form.refusal) {
            warnings.add(element, where + ": " + *form.refusal + "; ignored", true);
            return std::nullopt;
        }
        // Unlike a refusal, a fault does not drop the element: the warning is added and the
        // pattern is still returned, so the rule ends up in its list.
        if (auto fault = pattern_fault(form.pattern)) warnings.add(element, where + ": " + *fault, true);
        return std::move(form.pattern);
    };
    if (const auto* pattern = element.as_string()) {
        std::optional<std::string> text = read(pattern->get());
        if (!text) return std::nullopt;
        return PatternElement{std::move(*text), nullptr};
    }
    const auto* entry = element.as_table();
    if (entry == nullptr) {
        warnings.add(element, where + ": not a string or a table; ignored", tightens);
        return std::nullopt;
    }
    // Taken before check_fields so that, if the entry is dropped because its pattern has the wrong
    // type, the warnings check_fields added for it can be marked as losing a rule afterwards.
    const std::size_t first_warning = warnings.count();
    // Only a rule type with a `mitre` field knows that key. In the other lists "mitre" is reported
    // as an unknown key.
    if (with_mitre) {
        check_fields(*entry, where,
                     {{"pattern", is_string, "a string", "entry ignored"},
                      {"reason", is_string, "a string", "the default reason used"},
                      {"mitre", is_string, "a string", "ignored"}},
                     warnings);
    } else {
        check_fields(*entry, where,
                     {{"pattern", is_string, "a string", "entry ignored"},
                      {"reason", is_string, "a string", "the default reason used"}},
                     warnings);
    }
    auto pattern = required_string(*entry, "pattern");
    if (!pattern) {
        // A pattern of the wrong type was reported by check_fields.
        if (entry->get("pattern") == nullptr || entry->get_as<std::string>("pattern") != nullptr)
            warnings.add(element, where + ": no pattern; ignored", tightens);
        else if (tightens)
            warnings.mark_losses_from(first_warning);
        return std::nullopt;
    }
    // A table's pattern goes through the same conversion and checks as a plain string, so both
    // spellings give the same rule.
    std::optional<std::string> text = read(*pattern);
    if (!text) return std::nullopt;
    return PatternElement{std::move(*text), entry};
}

// One reader serves all three lists; the rule type is deduced from the vector passed in.
template <typename Rule>
void read_pattern_rules(const toml::table& document, std::string_view key, std::string_view default_reason,
                        std::vector<Rule>& out, const Warnings& warnings) {
    // True when the rule type has a member called `mitre`, worked out at compile time. Adding that
    // member to another rule type is enough to have the key read for it.
    constexpr bool with_mitre = requires(Rule rule) { rule.mitre; };
    std::size_t index = 0;
    for (const toml::node& element : *list_of(document, key, warnings)) {
        const std::string where = element_name(key, index++);
        // Every list but "allow" counts as tightening, so a new key passed to this function would
        // be treated like "ask" and "block".
        auto read = pattern_element(element, where, with_mitre, key != "allow", warnings);
        if (!read) continue;
        Rule rule;
        rule.pattern = std::move(read->pattern);
        rule.reason = read->table != nullptr ? string_or(*read->table, "reason", default_reason)
                                             : std::string(default_reason);
        // Has to be `if constexpr`: with a plain `if`, the assignment would not compile for rule
        // types without the field.
        if constexpr (with_mitre) {
            if (read->table != nullptr) rule.mitre = string_of(*read->table, "mitre");
        }
        out.push_back(std::move(rule));
    }
}

std::vector<CustomFlag> read_dangerous_flags(const toml::table& command, const std::string& where,
                                             const Warnings& warnings) {
    std::vector<CustomFlag> flags;
    std::size_t index = 0;
    // Uses array_of and not list_of because read_commands has already had check_fields report a
    // value that is not an array.
    for (const toml::node& element : *array_of(command, "dangerous_flags")) {
        // Builds a nested name such as "commands[0].dangerous_flags[1]".
        const std::string flag_where = where + "." + element_name("dangerous_flags", index++);
        const auto* entry = element.as_table();
        if (entry == nullptr) {
            warnings.add(element, flag_where + ": not a table; ignored");
            continue;
        }
        check_fields(*entry, flag_where,
                     {{"flags", is_array, "an array", "entry ignored"},
                      {"modifier", is_integer, "an integer", "10 used"},
                      {"description", is_string, "a string", "ignored"}},
                     warnings);
        CustomFlag flag;
        for (const toml::node& name : *array_of(*entry, "flags")) {
            // A bad element costs only itself; the strings beside it are kept.
            if (const auto* text = name.as_string()) flag.flags.push_back(text->get());
            else warnings.add(name, flag_where + ": a flag that is not a string ignored");
        }
        // Reached when "flags" is missing, is not an array, is empty or holds no string. Every
        // entry that is returned therefore has at least one flag.
        if (flag.flags.empty()) continue;
        // The range -100 to 100 fits a signed 8-bit integer, so the cast keeps the value: 500 is
        // first limited to 100.
        flag.modifier = static_cast<std::int8_t>(integer_or(*entry, "modifier", -100, 100, 10));
        flag.description = string_or(*entry, "description", "");
        flags.push_back(std::move(flag));
    }
    return flags;
}

// Only a missing, mistyped or empty name drops an entry; every other field has a default or stays
// unset.
void read_commands(const toml::table& document, ProjectRules& rules, const Warnings& warnings) {
    std::size_t index = 0;
    for (const toml::node& element : *list_of(document, "commands", warnings)) {
        const std::string where = element_name("commands", index++);
        const auto* entry = element.as_table();
        if (entry == nullptr) {
            warnings.add(element, where + ": not a table; ignored");
            continue;
        }
        check_fields(*entry, where,
                     {{"name", is_string, "a string", "entry ignored"},
                      {"intent", is_string, "a string", "\"execute\" used"},
                      {"base_weight", is_integer, "an integer", "50 used"},
                      {"reversibility", is_string, "a string", "\"hard_to_reverse\" used"},
                      {"mitre", is_string, "a string", "ignored"},
                      {"dangerous_flags", is_array, "an array", "ignored"}},
                     warnings);
        auto name = required_string(*entry, "name");
        if (!name) continue;
        CustomCommand command;
        command.name = std::move(*name);
        // Taken as written, like `reversibility` below: no check is made here that the word is a
        // known one.
        command.intent = string_or(*entry, "intent", "execute");
        // Limited to 0 to 100 before the cast, so 300 becomes 100 and does not wrap around to 44.
        command.base_weight = static_cast<std::uint8_t>(integer_or(*entry, "base_weight", 0, 100, 50));
        command.reversibility = string_or(*entry, "reversibility", "hard_to_reverse");
        command.mitre = string_of(*entry, "mitre");
        command.dangerous_flags = read_dangerous_flags(*entry, where, warnings);
        rules.commands.push_back(std::move(command));
    }
}

void read_paths(const toml::table& document, ProjectRules& rules, const Warnings& warnings) {
    std::size_t index = 0;
    for (const toml::node& element : *list_of(document, "paths", warnings)) {
        const std::string where = element_name("paths", index++);
        const auto* entry = element.as_table();
        if (entry == nullptr) {
            warnings.add(element, where + ": not a table; ignored");
            continue;
        }
        check_fields(*entry, where,
                     {{"pattern", is_string, "a string", "entry ignored"},
                      {"sensitivity", is_string, "a string", "\"normal\" used"},
                      {"description", is_string, "a string", "the default description used"}},
                     warnings);
        auto pattern = required_string(*entry, "pattern");
        if (!pattern) continue;
        // The sensitivity is stored as the file spells it, without a check against known words.
        rules.paths.push_back(CustomPath{std::move(*pattern), string_or(*entry, "sensitivity", "normal"),
                                         string_or(*entry, "description", "Custom path rule")});
    }
}

// The tests run in a fixed order, each relying on the one before: a string, then an absolute or
// home-based start, then the place of the "*". At most one warning is given for an element.
void read_trusted_projects(const toml::table& document, ProjectRules& rules, const Warnings& warnings) {
    std::size_t index = 0;
    for (const toml::node& element : *list_of(document, "trusted_projects", warnings)) {
        const std::string where = element_name("trusted_projects", index++);
        const auto* path = element.as_string();
        if (path == nullptr) {
            warnings.add(element, where + ": not a string; ignored");
        } else if (const std::string& text = path->get();
                   !text.starts_with('/') && !text.starts_with("~/") && text != "~" && !text.starts_with("$HOME/") &&
                   text != "$HOME" && !text.starts_with("${HOME}/") && text != "${HOME}") {
            // An empty string, a relative path such as "work/app" and another user's home such as
            // "~name/app" all end here.
            warnings.add(element, where + ": not an absolute path (nor one under ~ or $HOME); ignored");
        } else if (const std::size_t star = text.find('*');
                   star != std::string::npos && !(star + 1 == text.size() && text.ends_with("/*")) &&
                   !(star + 2 == text.size() && text.ends_with("/**"))) {
            warnings.add(element, where + ": only DIR/* (the projects directly under DIR) and DIR/** (any below "
                                          "it) hold a '*'; ignored");
        } else {
            rules.trusted_projects.push_back(path->get());
        }
    }
}

// project_writes = "ask" | "allow" and unknown = "ask" | "pass": `yes` is the
// value that sets the choice, `no` the other.
std::optional<bool> read_choice(const toml::table& document, std::string_view key, std::string_view yes,
                                std::string_view no, const Warnings& warnings) {
    // An empty result means that the file makes no valid choice, which callers can tell apart from
    // an explicit `no`. The comparison is exact, so "Ask" is not "ask".
    const toml::node* node = document.get(key);
    if (node == nullptr) return std::nullopt;
    const auto* value = node->as_string();
    if (value != nullptr && (value->get() == yes || value->get() == no)) return value->get() == yes;
    warnings.add(*node, std::string(key) + ": not \"" + std::string(yes) + "\" or \"" + std::string(no) + "\"; ignored");
    return std::nullopt;
}

// Has to list every key that parse_project_rules reads. One left out would still be read, but also
// be reported as unknown and ignored.
constexpr std::string_view kTopLevelKeys[] = {"overrides", "allow", "ask", "block", "commands",
                                              "paths", "trusted_projects", "project_writes", "unknown"};

void check_top_level(const toml::table& document, const Warnings& warnings) {
    if (!warnings.wanted()) return;
    for (const auto& [key, value] : document) {
        if (std::find(std::begin(kTopLevelKeys), std::end(kTopLevelKeys), key.str()) != std::end(kTopLevelKeys))
            continue;
        warnings.add(key.source(), "unknown key '" + std::string(key.str()) + "' ignored");
    }
}

}  // namespace

// The shorter overloads pass null for what the caller does not want, so all three give the same
// rules for the same text. stub.cpp defines this signature as well, so the two files cannot be
// linked into one program.
std::optional<ProjectRules> parse_project_rules(std::string_view toml_text) {
    return parse_project_rules(toml_text, nullptr);
}

std::optional<ProjectRules> parse_project_rules(std::string_view toml_text, std::vector<RulesWarning>* warnings) {
    return parse_project_rules(toml_text, warnings, nullptr);
}

// Gives nothing only when the text cannot be read as a document; an empty document gives rules
// with empty lists. `error` is written only on failure, and on failure no warnings are added.
std::optional<ProjectRules> parse_project_rules(std::string_view toml_text, std::vector<RulesWarning>* warnings,
                                                RulesSyntaxError* error) {
    // Has to run before toml::parse, since running out of stack is not an exception the handlers
    // below could catch.
    if (!text::toml_reader_can_take(toml_text, kMaxDepth)) {
        if (error != nullptr)
            *error = RulesSyntaxError{0, 0, "tables or arrays nested more than " + std::to_string(kMaxDepth) +
                                                " deep"};
        return std::nullopt;
    }
    // Declared outside the try block because everything below reads from it, and pattern elements
    // hold pointers into it while they are converted.
    toml::table document;
    try {
        document = toml::parse(toml_text);
    } catch (const toml::parse_error& failure) {
        // This handler and the one for bad_alloc have to stand before the one for std::exception,
        // which is a base class of both and would take their failures.
        if (error != nullptr)
            *error = RulesSyntaxError{failure.source().begin.line, failure.source().begin.column,
                                      std::string(failure.description())};
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        throw;  // memory exhaustion is the caller's failure, not the document's
    } catch (const std::exception& failure) {
        // Such a failure carries no position, so line and column are 0, as they are for a document
        // nested too deep.
        if (error != nullptr) *error = RulesSyntaxError{0, 0, failure.what()};
        return std::nullopt;
    }
    const Warnings warn(warnings);
    ProjectRules rules;
    check_top_level(document, warn);
    read_overrides(document, rules, warn);
    read_pattern_rules(document, "allow", kAllowReason, rules.allow, warn);
    read_pattern_rules(document, "ask", kAskReason, rules.ask, warn);
    read_pattern_rules(document, "block", kBlockReason, rules.block, warn);
    read_commands(document, rules, warn);
    read_paths(document, rules, warn);
    read_trusted_projects(document, rules, warn);
    // True for "ask", false for "allow", empty when the key is missing or invalid.
    rules.project_writes_ask = read_choice(document, "project_writes", "ask", "allow", warn);
    // Here "pass" is the value that means true, so the two words are in the opposite order to what
    // the field's "ask" or "pass" might suggest: "ask" gives false.
    rules.unknown_passes = read_choice(document, "unknown", "pass", "ask", warn);
    // The lists are read one after another, not in the order they stand in the file, so the
    // warnings are put in line order at the end. The stable sort keeps warnings on the same line
    // in the order they were found. Sorting any earlier would upset the indexes that
    // mark_losses_from uses.
    if (warnings != nullptr)
        std::stable_sort(warnings->begin(), warnings->end(),
                         [](const RulesWarning& a, const RulesWarning& b) { return a.line < b.line; });
    return rules;
}

}  // namespace quorvane
