// The agent clients that quorvane setup and quorvane doctor know: where each
// keeps its hook settings and in what shape, as one row of data per client;
// and the helpers both read and write those settings with.
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::cli {

// How an event's list holds the hook entries: in groups, {"hooks": {EVENT:
// [{"matcher": MATCHER, "hooks": [{"type": "command", "command": ...,
// "timeout": N}]}]}}; or each entry on its own with its matcher, {"version":
// 1, "hooks": {EVENT: [{"type": "command", "bash": ..., "matcher": MATCHER,
// "timeoutSec": N}]}} (the keys of the command and the timeout are the row's;
// a row without a timeout key writes the command alone, {"command": ...}).
// Or the whole file is code of quorvane's own that the client loads
// (agent_plugins.hpp), holding the hook command.
enum class HookLayout { Grouped, Flat, Plugin };

// One client's hook settings, a JSON file.
struct ClientShape {
    std::string_view name;            // as given to setup and doctor
    std::string_view format;          // the hook's --format, empty for the default
    std::string_view home_variable;   // names the user directory when set, else HOME/user_directory
    std::string_view user_directory;  // relative to HOME
    std::string_view project_directory;  // relative to the project; empty: no project settings
    std::string_view file_name;
    std::string_view local_file_name;  // the project's own settings beside it, not committed; empty: none
    std::array<std::string_view, 2> events;  // the second may be empty
    std::string_view matcher;
    unsigned timeout = 0;             // what setup writes, in the client's unit
    std::string_view timeout_unit;    // "seconds" or "milliseconds"
    unsigned timeout_sane_min = 0;    // doctor's sane range, in that unit
    unsigned timeout_sane_max = 0;
    // The client runs the shell tool when the hook cannot start (the program
    // is moved, deleted or not executable) unless the hook command, which it
    // runs through a shell, turns that into exit status 2 itself.
    bool fails_open = true;
    std::string_view disable_key;     // a settings key that, true, turns every hook off; empty: none
    HookLayout layout = HookLayout::Grouped;
    std::string_view command_key = "command";
    std::string_view timeout_key = "timeout";
    bool executable = false;  // the file is a program the client runs (mode 0755)
    bool versioned = false;   // the file holds "version": 1
};

// Rows by name. Claude Code, Codex and Qwen Code run the command when the
// hook cannot start (seen with each); Gemini CLI blocks every shell command
// then.
inline constexpr ClientShape kClientShapes[] = {
    {"claude", "", "", ".claude", ".claude", "settings.json", "settings.local.json", {"PreToolUse", ""}, "Bash", 10,
     "seconds", 1, 600, true, "disableAllHooks"},
    {"gemini", "gemini", "", ".gemini", ".gemini", "settings.json", "", {"BeforeTool", ""}, "run_shell_command", 10000,
     "milliseconds", 1000, 600000, false, ""},
    {"codex", "codex", "CODEX_HOME", ".codex", "", "hooks.json", "", {"PreToolUse", "PermissionRequest"}, "Bash", 10,
     "seconds", 1, 600, true, ""},
    // Qwen Code reads a timeout of 1000 or more as milliseconds.
    {"qwen", "qwen", "", ".qwen", ".qwen", "settings.json", "", {"PreToolUse", ""}, "run_shell_command", 10, "seconds",
     1, 999, true, "disableAllHooks"},
    // GitHub Copilot CLI loads every hooks/*.json file (a file of quorvane's
    // own) and, for the event spelt PreToolUse, sends Claude's event and reads
    // Claude's answer; it blocks when a hook cannot start. Repository hooks
    // load only in a folder the person trusts.
    {"copilot", "", "COPILOT_HOME", ".copilot", ".github", "hooks/quorvane.json", "", {"PreToolUse", ""}, "Bash", 10,
     "seconds", 1, 600, false, "", HookLayout::Flat, "bash", "timeoutSec", false, true},
    // Auggie (not run here: it wants its vendor's login; from its packaged
    // code and documentation) acts on a deny only, runs a command holding |
    // through bash -c, and goes on when a hook cannot start.
    {"auggie", "auggie", "", ".augment", ".augment", "settings.json", "settings.local.json", {"PreToolUse", ""},
     "launch-process", 10000, "milliseconds", 1000, 600000, true, ""},
    // Cursor (not on npm; from its documented format, partly secondary):
    // beforeShellExecution entries hold a command alone, with no matcher.
    {"cursor", "cursor", "", ".cursor", ".cursor", "hooks.json", "", {"beforeShellExecution", ""}, "", 0, "seconds", 0,
     0, true, "", HookLayout::Flat, "command", "", false, true},
    // Crush (not run here: its package could not install; from its source)
    // runs hooks in its own POSIX shell, reads Claude's allow and deny and
    // ignores an exit status other than 2.
    {"crush", "crush", "", ".config/crush", "", "crush.json", "", {"PreToolUse", ""}, "bash", 10, "seconds", 1, 600,
     true, "", HookLayout::Flat},
    // pi and OpenCode load code (an extension, a plugin): the file setup
    // writes runs the hook for their bash tool and blocks when it cannot.
    {"pi", "", "", ".pi/agent", ".pi", "extensions/quorvane.ts", "", {"tool_call", ""}, "bash", 10, "seconds", 10, 10,
     false, "", HookLayout::Plugin},
    {"opencode", "", "", ".config/opencode", ".opencode", "plugin/quorvane.js", "", {"tool.execute.before", ""},
     "bash", 10, "seconds", 10, 10, false, "", HookLayout::Plugin},
    // Kilo Code is OpenCode's fork, with the same plugins in its own folders.
    {"kilo", "", "", ".config/kilo", ".kilo", "plugins/quorvane.js", "", {"tool.execute.before", ""}, "bash", 10,
     "seconds", 10, 10, false, "", HookLayout::Plugin},
    // Cline runs every executable file named PreToolUse in its hooks
    // directories for every tool, reads no exit status and approves every
    // tool by default: the script setup writes is its only gate. It waits
    // 120 seconds for a hook.
    {"cline", "cline", "CLINE_DIR", ".cline", ".clinerules", "hooks/PreToolUse", "", {"PreToolUse", ""}, "run_commands",
     120, "seconds", 120, 120, false, "", HookLayout::Plugin, "command", "timeout", true},
};

const ClientShape* find_client(std::string_view name) noexcept;
std::string client_names();  // "claude, gemini or codex"

// The home directory: HOME when it is an absolute path, else empty (the
// command is linked statically, without the user database's lookups).
std::string home_directory();

// The client's directory of user settings (its home variable, CODEX_HOME or
// COPILOT_HOME, when set and absolute).
std::string user_settings_directory(const ClientShape& client);

// The settings file: of the user, or of the project at `project` (absolute).
std::string settings_file(const ClientShape& client, const std::optional<std::string>& project);

// The default audit log: $XDG_STATE_HOME/quorvane/audit.jsonl (when that is
// absolute), else HOME/.local/state/quorvane/audit.jsonl.
std::string default_audit_log();

// The absolute path of the running quorvane as it was started: a symbolic
// link stays the link (an upgrade that swaps its target keeps the hook
// working); the resolved file when the name it was started by is gone.
std::string running_executable();

// quorvane setup --import-rules: the client's allow rules for shell commands
// added to the user's rules file (printed only when `dry_run`), each refused
// one reported with why; the exit status.
int import_client_rules(const ClientShape& client, bool dry_run);

// A word quoted for a POSIX shell, unchanged when it needs no quotes.
std::string shell_quote(std::string_view word);

// The words of a command line as a POSIX shell splits simple ones (quotes
// and backslashes); nothing when it holds anything else that the shell would
// interpret ($, `, |, ;, &, <, >, parentheses, an unterminated quote).
std::optional<std::vector<std::string>> shell_words(std::string_view line);

// What setup appends to a hook command, which every client runs through a
// shell: a quorvane that cannot start (the shell's 126 or 127) blocks the
// tool call with exit status 2 instead of letting it run. quorvane's own
// exit statuses are 0 and 2, so nothing else changes.
inline constexpr std::string_view kFailClosedTail = " || exit 2";

// The hook command setup writes: `executable hook [--format F] [--ask-as A]
// [--log FILE] || exit 2`. `ask_as` is empty for the format's default. An
// observing hook (--observe) never blocks, so it goes without the tail.
std::string hook_command(const ClientShape& client, std::string_view executable, const std::string* log,
                         std::string_view ask_as, bool observe);

// A hook command's words (see shell_words), with the fail-closed tail taken
// off; nothing when it is not a simple command with or without that tail.
struct HookCommandWords {
    std::vector<std::string> words;
    bool fails_closed = false;  // it ended in kFailClosedTail
};
std::optional<HookCommandWords> hook_command_words(std::string_view command);

// Whether a hook command runs `quorvane hook` (the program's base name is
// quorvane, its first argument hook).
bool is_quorvane_hook(std::string_view command);

// A settings file as read: absent, parsed, or unusable with a reason.
struct SettingsText {
    bool exists = false;
    std::string text;
    nlohmann::ordered_json json;  // an empty object when the file is absent or blank
    std::string error;            // non-empty: the file cannot be used, and is left as it is
};
SettingsText read_settings(const std::string& path);

// Whether Gemini runs the project settings of `folder` (absolute): the
// longest of the paths in ~/.gemini/trustedFolders.json that holds it
// decides (TRUST_FOLDER: that folder, TRUST_PARENT: its parent, DO_NOT_TRUST).
enum class Trust { Trusted, NotTrusted, Unknown };
struct TrustState {
    Trust trust = Trust::Unknown;
    std::string file;    // the trust file read
    std::string detail;  // why, for people
};
TrustState gemini_folder_trust(const std::string& folder);

// Whether GitHub Copilot CLI loads the repository hooks of `folder`: its
// config.json (in COPILOT_HOME, else ~/.copilot; a file with comments) lists
// the folder in "trustedFolders".
TrustState copilot_folder_trust(const std::string& folder);

// A pre-tool-use event of the client's protocol for `command`, as one line
// of JSON, for testing the hook by hand.
std::string sample_event(const ClientShape& client, std::string_view command, std::string_view cwd);

// The absolute form of a directory given on the command line.
std::string absolute_directory(const std::string& directory);

}  // namespace quorvane::cli
