// The hook's answers in each agent's protocol.
//
//   pretooluse  (and qwen, auggie and crush, whose shell tools are
//               run_shell_command, launch-process and bash)
//               {"hookSpecificOutput": {"hookEventName": "PreToolUse",
//                "permissionDecision": D, "permissionDecisionReason": R}}
//   gemini      {"decision": D, "reason": R, "systemMessage": R} for deny
//               and ask (the agent shows the person the systemMessage of an
//               ask); {"decision": "allow", "reason": R} for allow, which the
//               agent would otherwise print on every allowed command. With
//               --ask-as deny an ask is a deny telling the agent to get the
//               person's approval: headless runs cannot show a confirmation.
//   cursor      {"permission": D, "user_message": R, "agent_message": R}
//   cline       {"cancel": false} for allow, else {"cancel": true,
//               "errorMessage": R}, an ask's telling the agent to get the
//               person's approval: Cline has neither allow nor ask, and a
//               cancel stops its whole run.
//   codex       PreToolUse: only "deny" is accepted there, so an allow gets
//               no output, and an ask a deny telling the agent to get the
//               person's approval (or, deferred, no output: the agent's own
//               approval flow and sandbox decide).
//               PermissionRequest: {"hookSpecificOutput": {"hookEventName":
//               "PermissionRequest", "decision": {"behavior": "allow"}}}, or
//               "deny" with a "message"; no output for ask (the person is
//               asked).
#include <cstdlib>

#include "cli.hpp"
#include "quorvane/json.hpp"

namespace quorvane::cli {
namespace {

constexpr std::string_view kApprovalNeeded =
    "needs the person's approval, which this hook cannot ask for here: do not run it; ask the person to "
    "approve or run it themselves. ";

std::string pre_tool_use_answer(Decision decision, std::string_view reason) {
    std::string out = "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"permissionDecision\":\"";
    out.append(to_string(decision));
    out.append("\",\"permissionDecisionReason\":");
    append_json_string(out, reason);
    out.append("}}\n");
    return out;
}

std::string before_tool_answer(Decision decision, std::string_view reason) {
    std::string out = "{\"decision\":\"";
    out.append(to_string(decision));
    out.append("\",\"reason\":");
    append_json_string(out, reason);
    if (decision != Decision::Allow) {
        out.append(",\"systemMessage\":");
        append_json_string(out, reason);
    }
    out.append("}\n");
    return out;
}

std::string permission_request_answer(Decision decision, std::string_view reason) {
    if (decision == Decision::Ask) return {};
    std::string out = "{\"hookSpecificOutput\":{\"hookEventName\":\"PermissionRequest\",\"decision\":{\"behavior\":";
    if (decision == Decision::Allow) {
        out.append("\"allow\"}}}\n");
    } else {
        out.append("\"deny\",\"message\":");
        append_json_string(out, reason);
        out.append("}}}\n");
    }
    return out;
}

std::string cursor_answer(Decision decision, std::string_view reason) {
    std::string out = "{\"permission\":\"";
    out.append(to_string(decision));
    out.append("\",\"user_message\":");
    append_json_string(out, reason);
    out.append(",\"agent_message\":");
    append_json_string(out, reason);
    out.append("}\n");
    return out;
}

// Cline reads no allow or ask: a cancel stops the whole run (the agent's
// turn ends with the message), not only the one tool call.
std::string cline_cancel(std::string_view message) {
    std::string out = "{\"cancel\":true,\"errorMessage\":";
    append_json_string(out, message);
    out.append("}\n");
    return out;
}

}  // namespace

bool is_unknown_ask(std::string_view rule) noexcept {
    return rule == "guard:unknown-tool" || rule == "guard:not-understood";
}

std::string_view to_string(HookFormat format) noexcept {
    switch (format) {
        case HookFormat::PreToolUse: return "pretooluse";
        case HookFormat::BeforeTool: return "gemini";
        case HookFormat::Codex: return "codex";
        case HookFormat::Qwen: return "qwen";
        case HookFormat::Cline: return "cline";
        case HookFormat::Auggie: return "auggie";
        case HookFormat::Crush: return "crush";
        case HookFormat::Cursor: return "cursor";
    }
    return "pretooluse";
}

std::string_view shell_tool_name(HookFormat format) noexcept {
    switch (format) {
        case HookFormat::BeforeTool:
        case HookFormat::Qwen: return "run_shell_command";
        case HookFormat::Cline: return "run_commands";
        case HookFormat::Auggie: return "launch-process";
        case HookFormat::Crush: return "bash";
        case HookFormat::Cursor: return "";  // its event is for the shell only
        case HookFormat::PreToolUse:
        case HookFormat::Codex: return "Bash";
    }
    return "Bash";
}

std::string hook_answer(HookFormat format, HookEventKind event, Decision decision, std::string_view reason,
                        AskAs ask_as) {
    // The codex protocol needs a non-empty reason with a deny.
    const std::string_view shown = reason.empty() ? std::string_view("denied by quorvane hook") : reason;
    switch (format) {
        case HookFormat::PreToolUse:
        case HookFormat::Qwen:
        case HookFormat::Auggie:
        case HookFormat::Crush: return pre_tool_use_answer(decision, reason);
        case HookFormat::BeforeTool:
            if (decision == Decision::Ask && ask_as == AskAs::Deny)
                return before_tool_answer(Decision::Deny, std::string(kApprovalNeeded) + std::string(shown));
            return before_tool_answer(decision, reason);
        case HookFormat::Codex:
            if (event == HookEventKind::PermissionRequest) return permission_request_answer(decision, shown);
            if (decision == Decision::Allow) return {};
            if (decision == Decision::Ask) {
                if (ask_as == AskAs::Defer) return {};
                return pre_tool_use_answer(Decision::Deny, std::string(kApprovalNeeded) + std::string(shown));
            }
            return pre_tool_use_answer(Decision::Deny, shown);
        case HookFormat::Cursor: return cursor_answer(decision, reason);
        case HookFormat::Cline:
            if (decision == Decision::Allow) return "{\"cancel\":false}\n";
            return cline_cancel(decision == Decision::Ask ? std::string(kApprovalNeeded) + std::string(shown)
                                                          : std::string(shown));
    }
    return {};
}

const char* agent_project_directory(HookFormat format) noexcept {
    switch (format) {
        case HookFormat::PreToolUse: return std::getenv("CLAUDE_PROJECT_DIR");
        case HookFormat::BeforeTool: return std::getenv("GEMINI_PROJECT_DIR");
        case HookFormat::Qwen: return std::getenv("QWEN_PROJECT_DIR");
        case HookFormat::Crush: return std::getenv("CRUSH_PROJECT_DIR");
        case HookFormat::Auggie:
        case HookFormat::Cursor:
        case HookFormat::Cline: return nullptr;
        case HookFormat::Codex: return nullptr;
    }
    return nullptr;
}

}  // namespace quorvane::cli
