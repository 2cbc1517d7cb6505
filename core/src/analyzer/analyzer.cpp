// Placeholder until per-command classification lands: every command "execute".
#include "quorvane/analyzer.hpp"

namespace quorvane {

SubCommandResult analyze_command(const SimpleCommand& command, const AnalysisContext*, bool,
                                 std::span<const ParseAnomaly>) {
    SubCommandResult sub;
    sub.command.assign(command.text);
    if (command.executable) sub.executable.emplace(*command.executable);
    sub.intent = {Intent::Execute};
    sub.targets = {TargetPath{}};
    sub.reversibility = Reversibility::HardToReverse;
    return sub;
}

void score_command(SubCommandResult& sub, const AnalysisContext* context) { sub.score = context ? 55 : 60; }

}  // namespace quorvane
