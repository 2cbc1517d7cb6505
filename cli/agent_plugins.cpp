// The code setup writes for the clients whose hooks are code they load (pi's
// extensions, OpenCode's plugins) or a program file (Cline's): one file of
// quorvane's own per client.
//
// Each runs the hook command through /bin/sh with Claude's PreToolUse event
// for the client's bash tool and reads Claude's answer. Only an allow lets
// the call run (and no answer at all, which only an observing hook gives):
// a hook that cannot start, fails, times out or answers anything else
// blocks it, as a deny does. An ask asks the person where the client
// can (pi with a terminal), and blocks with the reason elsewhere (OpenCode
// has no ask).
#include "agent_plugins.hpp"

#include <nlohmann/json.hpp>

#include "agent_clients.hpp"

#include "quorvane/json.hpp"

namespace quorvane::cli {
namespace {

constexpr std::string_view kMarker = "const HOOK = ";

// The part both files share: the decision of quorvane hook for one command.
constexpr std::string_view kDecide = R"js(const TIMEOUT_MS = 10000;

function decide(command, cwd) {
  const event = JSON.stringify({ hook_event_name: "PreToolUse", tool_name: "Bash",
                                 tool_input: { command: String(command ?? "") }, cwd });
  const run = spawnSync("/bin/sh", ["-c", HOOK], { input: event, encoding: "utf8", timeout: TIMEOUT_MS });
  if (run.error || run.status !== 0) {
    const why = run.error ? String(run.error) : (run.stderr || "").trim() || "exit status " + run.status;
    return { decision: "deny", reason: "quorvane hook could not decide (" + why + ")" };
  }
  if (run.stdout.trim() === "") return { decision: "allow", reason: "" };  // no opinion (--observe)
  try {
    const answer = JSON.parse(run.stdout).hookSpecificOutput;
    if (["allow", "ask", "deny"].includes(answer.permissionDecision))
      return { decision: answer.permissionDecision, reason: String(answer.permissionDecisionReason ?? "") };
  } catch {}
  return { decision: "deny", reason: "quorvane hook gave no answer it can read" };
}

const APPROVAL = "needs the person's approval, which this hook cannot ask for here: do not run it; " +
                 "ask the person to approve or run it themselves. ";
)js";

constexpr std::string_view kPi = R"js(
export default function (pi) {
  pi.on("tool_call", async (event, ctx) => {
    if (event.toolName !== "bash") return undefined;
    const { decision, reason } = decide(event.input?.command, ctx.cwd);
    if (decision === "allow") return undefined;
    if (decision === "ask" && ctx.hasUI && (await ctx.ui.confirm("quorvane asks", reason + "\n\nRun it?")))
      return undefined;
    return { block: true, reason: decision === "ask" ? APPROVAL + reason : reason };
  });
}
)js";

constexpr std::string_view kOpenCode = R"js(
export const Quorvane = async ({ directory }) => ({
  "tool.execute.before": async (input, output) => {
    if (input.tool !== "bash") return;
    const { decision, reason } = decide(output.args?.command, output.args?.workdir ?? directory);
    if (decision === "allow") return;
    throw new Error(decision === "ask" ? APPROVAL + reason : reason);
  },
});
)js";

}  // namespace

std::string plugin_text(std::string_view client, std::string_view command) {
    if (client == "cline") {
        // Cline reads the exit status of no hook: only a printed cancel
        // stops a command, so a hook that fails prints one here.
        std::string text =
            "#!/bin/sh\n"
            "# Written by quorvane setup cline: each command Cline runs is decided by quorvane hook first.\n"
            "# Cline has no ask: an ask or a deny cancels its whole run, and so does a hook that cannot\n"
            "# start or fails. quorvane setup --remove cline deletes this file.\n# ";
        text.append(kMarker);
        append_json_string(text, command);
        text.append(";\nHOOK=" + shell_quote(command) +
                    "\n"
                    "if out=$(/bin/sh -c \"$HOOK\"); then\n"
                    "  [ -z \"$out\" ] || printf '%s\\n' \"$out\"\n"
                    "  exit 0\n"
                    "fi\n"
                    "printf '%s\\n' '{\"cancel\":true,\"errorMessage\":\"quorvane hook could not decide, so the run is "
                    "stopped\"}'\n");
        return text;
    }
    std::string text = "// Written by quorvane setup " + std::string(client) +
                       ": each bash command runs only when quorvane hook allows it.\n"
                       "// A hook that cannot start or answer blocks the command. quorvane setup --remove " +
                       std::string(client) + " deletes this file.\n"
                       "import { spawnSync } from \"node:child_process\";\n\n";
    text.append(kMarker);
    append_json_string(text, command);
    text.append(";\n");
    text.append(kDecide);
    text.append(client == "pi" ? kPi : kOpenCode);
    return text;
}

std::optional<std::string> plugin_hook_command(std::string_view text) {
    const std::size_t start = text.find(kMarker);
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t end = text.find(";\n", start);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view literal = text.substr(start + kMarker.size(), end - start - kMarker.size());
    try {
        const auto value = nlohmann::json::parse(literal);
        if (value.is_string()) return value.get<std::string>();
    } catch (const nlohmann::json::exception&) {
    }
    return std::nullopt;
}

}  // namespace quorvane::cli
