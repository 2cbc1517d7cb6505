// The project root of the command's deciding modes. The engine finds it
// (find_project_root); this file only says which directory the agent or the
// person names and which working directory counts.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "cli.hpp"
#include "quorvane/policy.hpp"

namespace quorvane::cli {
namespace {

// Works out the directories that rule loading and the hook depend on. hook_project_root picks the
// named directory, if there is one, and leaves the search to find_project_root. rules_context
// copies a context and fills in a missing cwd, then a missing project root, which is searched for
// from that cwd.
std::optional<std::string> process_directory() {
    std::string buffer(4096, '\0');
    // Tries buffers of 4096, 16384, 65536 and 262144 bytes, then gives up.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            // Cuts the unused zero bytes after the path.
            buffer.resize(std::char_traits<char>::length(buffer.data()));
            return buffer;
        }
        if (errno != ERANGE) return std::nullopt;
        buffer.resize(buffer.size() * 4);
    }
    return std::nullopt;
}

const char* first_set(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return nullptr;
}

}  // namespace

std::optional<std::string> hook_project_root(const std::optional<std::string>& option, const char* agent_directory,
                                             const std::optional<std::string>& cwd) {
    std::optional<std::string_view> named;
    // An option that is given wins even when empty, whereas an empty agent directory counts as
    // absent.
    if (option) named = *option;
    else if (agent_directory != nullptr && *agent_directory != '\0') named = agent_directory;
    return find_project_root(named, cwd ? std::optional<std::string_view>(*cwd) : std::nullopt);
}

AnalysisContext rules_context(const std::optional<AnalysisContext>& context) {
    AnalysisContext for_rules = context ? *context : AnalysisContext{};
    // Must precede the root search, which uses it.
    if (!for_rules.cwd) for_rules.cwd = process_directory();
    if (!for_rules.project_root)
        for_rules.project_root =
            hook_project_root(std::nullopt, first_set({"CLAUDE_PROJECT_DIR", "GEMINI_PROJECT_DIR"}), for_rules.cwd);
    return for_rules;
}

}  // namespace quorvane::cli
