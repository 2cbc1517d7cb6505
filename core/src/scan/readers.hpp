// One reader per kind of file; each file's header comment gives the grammar
// it reads. All throw SourceError for text they cannot read.
#pragma once

#include <span>
#include <string_view>

#include "quorvane/scan.hpp"

namespace quorvane::scan {

SourceReading read_shell_script(std::string_view text, bool zsh);
SourceReading read_github_workflow(std::string_view text, bool composite_action, std::span<const InputPass> callers);
SourceReading read_gitlab_ci(std::string_view text);
SourceReading read_dockerfile(std::string_view text);
SourceReading read_makefile(std::string_view text);
SourceReading read_package_json(std::string_view text);
SourceReading read_circleci(std::string_view text);
SourceReading read_azure_pipelines(std::string_view text);
SourceReading read_buildkite(std::string_view text);
SourceReading read_taskfile(std::string_view text);
SourceReading read_cirrus_ci(std::string_view text);
SourceReading read_pre_commit(std::string_view text);
SourceReading read_devcontainer(std::string_view text);
SourceReading read_vscode_tasks(std::string_view text);
SourceReading read_jenkinsfile(std::string_view text);
SourceReading read_justfile(std::string_view text);
SourceReading read_tox_ini(std::string_view text);

// The shell a shebang line runs ("sh", "bash", "zsh", ...), or empty.
std::string_view shebang_shell(std::string_view text) noexcept;

// Drops commands that repeat an earlier one at the same place (the same
// text reached twice through a YAML alias, say), keeping file order.
void sort_and_deduplicate(SourceReading& reading);

}  // namespace quorvane::scan
