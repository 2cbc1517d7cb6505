// package.json: the "scripts" object of the top-level object, read as JSON
// (nlohmann-json); each string value is a command that npm, yarn or pnpm
// runs through the shell:
//
//   file    := { ..., "scripts": { NAME: COMMAND, ... }, ... }
//
// A value that is not a string is left out. The place of a command is the
// character after the opening quote of its value, found by a scan of the
// text that follows strings and nesting (a value's escapes can make its
// columns differ from the command's after that point).
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "mapped_text.hpp"
#include "readers.hpp"

namespace quorvane::scan {
namespace {

// The end of the string literal that starts at text[at] == '"' (past it).
std::size_t string_end(std::string_view text, std::size_t at) {
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        if (text[i] == '\\') ++i;
        else if (text[i] == '"') return i + 1;
    }
    return text.size();
}

std::size_t skip_space(std::string_view text, std::size_t i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    return i;
}

std::string decode_key(std::string_view literal) {
    const nlohmann::json value = nlohmann::json::parse(literal, nullptr, false);
    return value.is_string() ? value.get<std::string>() : std::string();
}

// Offsets of the string values of the top-level "scripts" object, by name.
std::unordered_map<std::string, std::size_t> script_offsets(std::string_view text) {
    std::unordered_map<std::string, std::size_t> out;
    int depth = 0;
    bool in_scripts = false;
    int scripts_depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (in_scripts && depth == scripts_depth) in_scripts = false;
            --depth;
        } else if (c == '"') {
            const std::size_t end = string_end(text, i);
            const std::size_t colon = skip_space(text, end);
            if (colon < text.size() && text[colon] == ':') {  // a key
                const std::size_t value = skip_space(text, colon + 1);
                if (depth == 1 && value < text.size() && text[value] == '{' &&
                    decode_key(text.substr(i, end - i)) == "scripts") {
                    in_scripts = true;
                    scripts_depth = 2;
                } else if (in_scripts && depth == scripts_depth && value < text.size() && text[value] == '"') {
                    out.emplace(decode_key(text.substr(i, end - i)), value + 1);
                }
            }
            i = end - 1;
        }
    }
    return out;
}

}  // namespace

SourceReading read_package_json(std::string_view text) {
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        throw SourceError(std::string("not valid JSON: ") + error.what());
    }
    SourceReading reading;
    if (!document.is_object()) return reading;
    const auto scripts = document.find("scripts");
    if (scripts == document.end() || !scripts->is_object()) return reading;
    const auto offsets = script_offsets(text);
    for (const auto& [name, value] : scripts->items()) {
        if (!value.is_string()) continue;
        const auto at = offsets.find(name);
        const SourcePosition where = at == offsets.end() ? SourcePosition{} : position_in(text, at->second);
        reading.commands.push_back({value.get<std::string>(), where, false, {}, {}});
    }
    sort_and_deduplicate(reading);
    return reading;
}

}  // namespace quorvane::scan
