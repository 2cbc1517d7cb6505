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

// Supplies the two directories a decision depends on, the working directory and the one named as
// project. The hook's route takes both from its caller and passes them straight to the root
// search, while the other route starts from command options and fills gaps from the process and
// its environment. A directory that cannot be determined stays an empty optional.
std::optional<std::string> process_directory() {
    std::string buffer(4096, '\0');
    // The sizes tried are 4096, 16384, 65536 and 262144 bytes; only ERANGE, a buffer too short,
    // earns another try.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            // Without this cut the string would keep the buffer's full size, with zero bytes after
            // the path.
            buffer.resize(std::char_traits<char>::length(buffer.data()));
            return buffer;
        }
        if (errno != ERANGE) return std::nullopt;
        buffer.resize(buffer.size() * 4);
    }
    return std::nullopt;
}

// An empty variable counts as unset, so a later name can still win. The pointer refers to the
// environment's own storage.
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
    // An option that is present wins even when empty, whereas an empty agent directory counts as
    // none.
    if (option) named = *option;
    else if (agent_directory != nullptr && *agent_directory != '\0') named = agent_directory;
    return find_project_root(named, cwd ? std::optional<std::string_view>(*cwd) : std::nullopt);
}

AnalysisContext decision_context(const ContextOptions& options) {
    AnalysisContext context = options.build(ContextOptions::Shell::BaseName);
    // Must come before complete_decision_context, which is handed the context with this directory
    // in it.
    if (!context.cwd) context.cwd = process_directory();
    const char* agent_directory = first_set({"CLAUDE_PROJECT_DIR", "GEMINI_PROJECT_DIR"});
    complete_decision_context(context, agent_directory != nullptr ? std::optional<std::string_view>(agent_directory)
                                                                  : std::nullopt,
                              std::getenv("HOME"));
    return context;
}

}  // namespace quorvane::cli
