// tox configurations (tox.ini), read as INI:
//
//   file     := { section }
//   section  := "[" NAME "]" { comment | KEY "=" VALUE { continuation } }
//   comment  := blanks? ("#" | ";") ...
//   continuation := a line that starts with white space: more of VALUE
//
// In the sections testenv and testenv:NAME, each line of the values of
// commands, commands_pre and commands_post is one command (a line ending in
// "\" goes on to the next); tox runs it as its words, without a shell, and
// a leading "-" only ignores its exit status. "{" ... "}" is tox's own
// substitution ({posargs}, {envpython}, {env:NAME}), replaced before the
// command runs: an opaque word.
#include <array>
#include <string>

#include "mapped_text.hpp"
#include "readers.hpp"

namespace quorvane::scan {
namespace {

constexpr std::array<TemplateSyntax, 1> kSyntax = {{{"{", "}", false}}};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

SourceReading read_tox_ini(std::string_view file) {
    const std::vector<Line> lines = split_lines(file);
    SourceReading reading;
    bool testenv = false;
    bool commands = false;
    MappedText pending;  // a command continued with "\"
    auto finish = [&] {
        const MappedText replaced = replace_templates(pending, kSyntax);
        if (!replaced.empty()) reading.commands.push_back(replaced.command(0, replaced.text().size(), false));
        pending = MappedText();
    };
    auto value_line = [&](const Line& line, std::size_t column) {
        std::string_view text = line.text.substr(column);
        const std::string_view trimmed = trim(text);
        if (trimmed.empty() || trimmed.front() == '#') return;
        column += static_cast<std::size_t>(trimmed.data() - text.data());
        text = trimmed;
        if (pending.empty() && text.front() == '-') {
            text.remove_prefix(1);
            ++column;
            while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
                text.remove_prefix(1);
                ++column;
            }
        }
        if (!pending.empty()) pending.append_synthetic(" ");
        const bool continued = !text.empty() && text.back() == '\\';
        pending.append(continued ? text.substr(0, text.size() - 1) : text, {line.number, column + 1});
        if (!continued) finish();
    };
    for (const Line& line : lines) {
        const std::string_view text = line.text;
        const std::string_view trimmed = trim(text);
        if (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
            if (commands) value_line(line, 0);
            continue;
        }
        if (!pending.empty()) finish();
        commands = false;
        if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';') continue;
        if (trimmed.front() == '[') {
            const std::string_view name = trim(trimmed.substr(1, trimmed.find(']') - 1));
            testenv = name == "testenv" || name.starts_with("testenv:");
            continue;
        }
        const std::size_t equals = text.find('=');
        if (!testenv || equals == std::string_view::npos) continue;
        const std::string_view key = trim(text.substr(0, equals));
        commands = key == "commands" || key == "commands_pre" || key == "commands_post";
        if (commands) value_line(line, equals + 1);
    }
    if (!pending.empty()) finish();
    sort_and_deduplicate(reading);
    return reading;
}

}  // namespace quorvane::scan
