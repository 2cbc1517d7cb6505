// Shell scripts: *.sh, *.bash, *.zsh and files whose first line is a shebang
// running a shell.
//
//   script   := [ shebang-line ] statements     (statements.cpp)
//   shebang  := "#!" [ blanks ] path [ blanks args ]
//               path ends in sh, bash, zsh, dash, ash or ksh; a path ending in
//               "env" takes the shell from the first argument that is not an
//               option (env -S bash -e, env bash)
//
// A script of zsh (by name or shebang) is analysed with the zsh rules on.
#include <algorithm>
#include <array>

#include "mapped_text.hpp"
#include "readers.hpp"

namespace quorvane::scan {
namespace {

constexpr std::array<std::string_view, 6> kShells = {"sh", "bash", "zsh", "dash", "ash", "ksh"};

std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string_view shebang_shell(std::string_view text) noexcept {
    if (text.substr(0, 2) != "#!") return {};
    std::string_view line = text.substr(2, text.find('\n') == std::string_view::npos ? text.size() - 2
                                                                                       : text.find('\n') - 2);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    bool after_env = false;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        const std::string_view word = line.substr(start, i - start);
        if (word.empty()) break;
        if (after_env) {
            if (word.front() == '-' || word.find('=') != std::string_view::npos) continue;
        }
        const std::string_view name = base_name(word);
        if (!after_env && name == "env") {
            after_env = true;
            continue;
        }
        if (std::find(kShells.begin(), kShells.end(), name) != kShells.end()) return name;
        return {};
    }
    return {};
}

SourceReading read_shell_script(std::string_view text, bool zsh) {
    if (shebang_shell(text) == "zsh") zsh = true;
    MappedText script;
    script.append(text, {1, 1});
    SourceReading reading;
    add_statements(script, zsh, reading.commands);
    // The shebang line is a comment to the shell and yields no statement.
    return reading;
}

void sort_and_deduplicate(SourceReading& reading) {
    auto by_place = [](const auto& a, const auto& b) {
        return a.position.line != b.position.line ? a.position.line < b.position.line
                                                  : a.position.column < b.position.column;
    };
    std::stable_sort(reading.commands.begin(), reading.commands.end(), by_place);
    reading.commands.erase(std::unique(reading.commands.begin(), reading.commands.end()), reading.commands.end());
    std::stable_sort(reading.findings.begin(), reading.findings.end(), by_place);
    reading.findings.erase(std::unique(reading.findings.begin(), reading.findings.end()), reading.findings.end());
}

}  // namespace quorvane::scan
