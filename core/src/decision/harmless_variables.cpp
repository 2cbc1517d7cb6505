// Variables that may be set in front of a command without changing what it
// runs or where it writes: locale, time zone and terminal presentation.
#include "decision/decision_detail.hpp"

namespace quorvane::decision {
namespace {

constexpr std::string_view kHarmlessVariables[] = {
    "LANG", "LANGUAGE", "LC_ALL", "LC_COLLATE", "LC_CTYPE", "LC_MESSAGES", "LC_NUMERIC", "LC_TIME",
    "TZ", "NO_COLOR", "FORCE_COLOR", "CLICOLOR", "CLICOLOR_FORCE", "COLUMNS", "LINES", "TERM",
    "GIT_PAGER", "PAGER",
};

}  // namespace

std::span<const std::string_view> harmless_variable_table() noexcept { return kHarmlessVariables; }

}  // namespace quorvane::decision
