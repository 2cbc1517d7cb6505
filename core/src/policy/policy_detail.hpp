// Internals of the policy rules shared by their source files.
#pragma once

#include <span>
#include <string_view>

namespace quorvane::policy {

// Directory names that hold other projects' code (node_modules, vendor, ...).
std::span<const std::string_view> dependency_directory_table() noexcept;
bool is_dependency_directory(std::string_view name) noexcept;

}  // namespace quorvane::policy
