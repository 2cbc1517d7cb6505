// Directory names that hold other people's code inside a project: packages
// installed by a package manager, vendored or bundled libraries, virtual
// environments. A directory under one of them never becomes a project root,
// and a project directly under a trusted "DIR/*" with one of these names is
// not trusted through it. Rows in alphabetical order.
#include <span>
#include <string_view>

#include "policy/policy_detail.hpp"

namespace quorvane::policy {
namespace {

constexpr std::string_view kDependencyDirectories[] = {
    ".venv",          // a Python virtual environment made in the project
    "dist-packages",  // Python packages installed by the system's package manager
    "node_modules",   // packages installed by npm, yarn, pnpm
    "site-packages",  // Python packages installed by pip
    "third_party",    // bundled copies of other projects
    "vendor",         // vendored libraries (Go, PHP, Ruby)
};

}  // namespace

std::span<const std::string_view> dependency_directory_table() noexcept { return kDependencyDirectories; }

bool is_dependency_directory(std::string_view name) noexcept {
    for (const std::string_view row : kDependencyDirectories)
        if (row == name) return true;
    return false;
}

}  // namespace quorvane::policy
