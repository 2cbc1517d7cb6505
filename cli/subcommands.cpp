// Near misses of the subcommands' names, for the note that a first argument
// was classified as a command although it looks like a misspelt subcommand.
#include "subcommands.hpp"

namespace quorvane::cli {
namespace {

// Whether `word` becomes `name` by one letter added, removed or replaced, or
// two neighbouring letters swapped.
bool one_edit_apart(std::string_view word, std::string_view name) noexcept {
    if (word.size() > name.size()) std::swap(word, name);
    if (name.size() - word.size() > 1) return false;
    std::size_t at = 0;
    while (at < word.size() && word[at] == name[at]) ++at;
    if (at == word.size()) return word.size() != name.size();
    if (word.size() < name.size()) return word.substr(at) == name.substr(at + 1);
    if (word.substr(at + 1) == name.substr(at + 1)) return true;
    return at + 1 < word.size() && word[at] == name[at + 1] && word[at + 1] == name[at] &&
           word.substr(at + 2) == name.substr(at + 2);
}

}  // namespace

std::optional<std::string> near_subcommand(std::string_view word) {
    std::string lower;
    for (const char c : word) lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    if (lower == "help" || lower == "version") return "--" + lower;
    for (const Subcommand& entry : kSubcommands) {
        const std::string_view name = entry.name;
        const bool first_kept = !lower.empty() && (lower[0] == name[0] || (lower.size() > 1 && lower[1] == name[0]));
        if (lower == name || (first_kept && one_edit_apart(lower, name)) ||
            (lower.size() >= 4 && lower.size() < name.size() && name.starts_with(lower)))
            return std::string(name);
    }
    return std::nullopt;
}

}  // namespace quorvane::cli
