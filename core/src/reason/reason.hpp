// The one-line reason of an analysis: what each sub-command does and why it
// is risky, and the first taint flow's reason when there is one.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "quorvane/model.hpp"

namespace quorvane {

std::string describe_sub_command(const SubCommandResult& sub);
std::string build_reason(std::span<const SubCommandResult> subs, const std::optional<PipelineFlow>& flow);

}  // namespace quorvane
