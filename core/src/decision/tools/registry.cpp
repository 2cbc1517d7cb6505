// The registry of tool families: each family is one table file under
// decision/tools/; a new family is a new file and a line here.
#include "decision/tool_model.hpp"

namespace quorvane::decision {

std::span<const ToolModel> files_and_text_models() noexcept;
std::span<const ToolModel> search_models() noexcept;
std::span<const ToolModel> version_control_models() noexcept;
std::span<const ToolModel> toolchain_models() noexcept;
std::span<const ToolModel> container_and_cluster_models() noexcept;
std::span<const ToolModel> system_models() noexcept;
std::span<const ToolModel> archive_models() noexcept;
std::span<const ToolModel> python_tooling_models() noexcept;
std::span<const ToolModel> linter_and_formatter_models() noexcept;
std::span<const ToolModel> binary_inspection_models() noexcept;
std::span<const ToolModel> infrastructure_models() noexcept;
std::span<const ToolModel> project_write_models() noexcept;

std::span<const std::span<const ToolModel>> tool_families() noexcept {
    static const std::span<const ToolModel> families[] = {
        files_and_text_models(), search_models(),  version_control_models(), toolchain_models(),
        container_and_cluster_models(), system_models(), archive_models(), python_tooling_models(),
        linter_and_formatter_models(), binary_inspection_models(), infrastructure_models(), project_write_models(),
    };
    return families;
}

}  // namespace quorvane::decision
