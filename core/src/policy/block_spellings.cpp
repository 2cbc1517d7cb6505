// Spellings of one act that a block or ask rule written one way must also
// catch. Each row: for `tool` (base name) with `subcommand` among its words
// (empty: any), a command word spelled as `spelling` (`prefix`: any word
// starting so) stands also for `canonical`, the spelling a rule names.
// Rows in the order: git push, then terraform.
#include <span>
#include <string_view>

#include "policy/policy_detail.hpp"

namespace quorvane::policy {
namespace {

constexpr EquivalentSpelling kEquivalentSpellings[] = {
    // git push: each of these overwrites the remote's history as --force does.
    {"git", "push", "-f", false, "--force"},
    {"git", "push", "--force", false, "-f"},
    {"git", "push", "--force-with-lease", true, "--force"},  // also --force-with-lease=REF[:EXPECT]
    {"git", "push", "--force-with-lease", true, "-f"},
    {"git", "push", "--force-if-includes", false, "--force"},
    {"git", "push", "--force-if-includes", false, "-f"},
    {"git", "push", "--mirror", false, "--force"},  // pushes every ref, forced
    {"git", "push", "--mirror", false, "-f"},
    {"git", "push", "+", true, "--force"},  // a refspec "+SRC:DST" forces that one ref
    {"git", "push", "+", true, "-f"},
    // terraform apply -destroy is terraform destroy.
    {"terraform", "apply", "-destroy", true, "destroy"},  // also -destroy=true
};

// Tools whose long options may be shortened to any unique prefix
// (--forc for --force): git, and the GNU tools whose long options block
// rules name.
constexpr std::string_view kAbbreviatingTools[] = {"git", "rm", "cp", "mv", "ln", "chmod", "chown", "shred", "find"};

}  // namespace

std::span<const EquivalentSpelling> equivalent_spelling_table() noexcept { return kEquivalentSpellings; }

bool accepts_abbreviations(std::string_view tool) noexcept {
    for (const std::string_view row : kAbbreviatingTools)
        if (row == tool) return true;
    return false;
}

}  // namespace quorvane::policy
