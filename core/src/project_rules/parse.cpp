// Building ProjectRules from the text of a rules file. Only a document that
// is not TOML fails; inside a valid document every field is read leniently:
// elements of the wrong shape are skipped and values of the wrong type fall
// back to their defaults.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "quorvane/project_rules.hpp"

namespace quorvane {
namespace {

// Used in read_allow both for bare string elements and as the fallback for a table without a
// usable "reason". The view is copied into a std::string at each use, so every rule owns its text.
constexpr std::string_view kAllowReason = "Allowed by project rules";
constexpr std::string_view kBlockReason = "Blocked by project rules";

// get_as gives null for a missing key and for a value of another type alike, so both end as
// nullopt; the integer 5 is not turned into "5". An empty string counts as present here, and
// required_string is the helper that rejects it.
std::optional<std::string> string_of(const toml::table& table, std::string_view key) {
    if (const auto* text = table.get_as<std::string>(key)) return text->get();
    return std::nullopt;
}

// The fallback applies only when string_of finds no string. A document with reason = "" therefore
// keeps the empty reason.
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

// Only a TOML integer counts, so the float 50.0 gives the fallback. The fallback is returned
// without clamping, so callers must pass one that already lies within low and high, and low must
// not exceed high.
std::int64_t integer_or(const toml::table& table, std::string_view key, std::int64_t low, std::int64_t high,
                        std::int64_t fallback) {
    if (const auto* number = table.get_as<std::int64_t>(key)) return std::clamp(number->get(), low, high);
    return fallback;
}

// The array under `key`; a missing key or another type reads as empty.
const toml::array* array_of(const toml::table& table, std::string_view key) {
    // Static so that the returned pointer outlives the call. Callers dereference the result in a
    // range-for without a null check and rely on this.
    static const toml::array empty;
    const auto* array = table.get_as<toml::array>(key);
    return array != nullptr ? array : &empty;
}

void read_overrides(const toml::table& document, ProjectRules& rules) {
    for (const toml::node& element : *array_of(document, "overrides")) {
        const auto* entry = element.as_table();
        if (entry == nullptr) continue;
        auto command = required_string(*entry, "command");
        if (!command) continue;
        // Entries keep file order and duplicates, because apply_score_overrides takes the first
        // match. A missing score becomes 0, a floor that raises nothing.
        rules.overrides.push_back(ScoreOverride{
            std::move(*command), static_cast<std::uint8_t>(integer_or(*entry, "score", 0, 100, 0)),
            string_of(*entry, "reason")});
    }
}

void read_allow(const toml::table& document, ProjectRules& rules) {
    for (const toml::node& element : *array_of(document, "allow")) {
        // An element may be a bare pattern string or a table with "pattern" and an optional
        // "reason". Any other type matches neither branch and is skipped.
        if (const auto* pattern = element.as_string()) {
            rules.allow.push_back(AllowRule{pattern->get(), std::string(kAllowReason)});
        } else if (const auto* entry = element.as_table()) {
            auto pattern_text = required_string(*entry, "pattern");
            if (!pattern_text) continue;
            rules.allow.push_back(AllowRule{std::move(*pattern_text), string_or(*entry, "reason", kAllowReason)});
        }
    }
}

void read_block(const toml::table& document, ProjectRules& rules) {
    for (const toml::node& element : *array_of(document, "block")) {
        if (const auto* pattern = element.as_string()) {
            // The short form has no place for a technique id, so that field stays nullopt.
            rules.block.push_back(BlockRule{pattern->get(), std::string(kBlockReason), std::nullopt});
        } else if (const auto* entry = element.as_table()) {
            auto pattern_text = required_string(*entry, "pattern");
            if (!pattern_text) continue;
            rules.block.push_back(BlockRule{std::move(*pattern_text), string_or(*entry, "reason", kBlockReason),
                                            string_of(*entry, "mitre")});
        }
    }
}

std::vector<CustomFlag> read_dangerous_flags(const toml::table& command) {
    std::vector<CustomFlag> flags;
    for (const toml::node& element : *array_of(command, "dangerous_flags")) {
        const auto* entry = element.as_table();
        if (entry == nullptr) continue;
        CustomFlag flag;
        // Wrong elements are dropped one by one: ["-x", 3, "--yes"] keeps two words. The entry
        // itself goes only when no string is left, so a returned CustomFlag has at least one word.
        for (const toml::node& name : *array_of(*entry, "flags"))
            if (const auto* text = name.as_string()) flag.flags.push_back(text->get());
        if (flag.flags.empty()) continue;
        // Negative values are allowed here, unlike for scores and weights. The bounds of -100 and
        // 100 fit std::int8_t, so the cast loses nothing; 300 becomes 100.
        flag.modifier = static_cast<std::int8_t>(integer_or(*entry, "modifier", -100, 100, 10));
        flag.description = string_or(*entry, "description", "");
        flags.push_back(std::move(flag));
    }
    return flags;
}

void read_commands(const toml::table& document, ProjectRules& rules) {
    for (const toml::node& element : *array_of(document, "commands")) {
        const auto* entry = element.as_table();
        if (entry == nullptr) continue;
        auto name = required_string(*entry, "name");
        if (!name) continue;
        CustomCommand command;
        command.name = std::move(*name);
        command.intent = string_or(*entry, "intent", "execute");
        // The clamp has to come before the narrowing cast: 300 becomes 100, while a bare cast to
        // std::uint8_t would wrap it to 44.
        command.base_weight = static_cast<std::uint8_t>(integer_or(*entry, "base_weight", 0, 100, 50));
        command.reversibility = string_or(*entry, "reversibility", "hard_to_reverse");
        command.mitre = string_of(*entry, "mitre");
        // A command without usable flags gets an empty list and is still added.
        command.dangerous_flags = read_dangerous_flags(*entry);
        rules.commands.push_back(std::move(command));
    }
}

void read_paths(const toml::table& document, ProjectRules& rules) {
    for (const toml::node& element : *array_of(document, "paths")) {
        const auto* entry = element.as_table();
        if (entry == nullptr) continue;
        auto pattern = required_string(*entry, "pattern");
        if (!pattern) continue;
        rules.paths.push_back(CustomPath{std::move(*pattern), string_or(*entry, "sensitivity", "normal"),
                                         string_or(*entry, "description", "Custom path rule")});
    }
}

}  // namespace

std::optional<ProjectRules> parse_project_rules(std::string_view toml_text) {
    // Declared outside the try block because the readers below need it after parsing.
    toml::table document;
    try {
        document = toml::parse(toml_text);
    } catch (const toml::parse_error&) {
        // nullopt means the text could not be parsed. A valid but empty document returns a
        // ProjectRules value instead, so callers can tell the two apart.
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        throw;  // memory exhaustion is the caller's failure, not the document's
    } catch (const std::exception&) {
        // This handler must stay below the one for std::bad_alloc, which derives from
        // std::exception and would otherwise be caught here and reported as a bad document.
        return std::nullopt;
    }
    // The readers run outside the try block, so an exception thrown while copying values reaches
    // the caller. Each reader appends to its own list in rules, so their order among themselves
    // does not matter.
    ProjectRules rules;
    read_overrides(document, rules);
    read_allow(document, rules);
    read_block(document, rules);
    read_commands(document, rules);
    read_paths(document, rules);
    return rules;
}

}  // namespace quorvane
