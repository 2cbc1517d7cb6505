// The quorvane command: argument scanning, input and output helpers shared by
// its two modes (classifying commands, answering agent hooks), and the
// human-readable form of an analysis.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quorvane/context.hpp"
#include "quorvane/decision.hpp"
#include "quorvane/model.hpp"

namespace quorvane::cli {

// Exit statuses of the classifying mode.
inline constexpr int kExitSafe = 0;
inline constexpr int kExitRisky = 1;
inline constexpr int kExitBlocked = 2;
inline constexpr int kExitError = 3;

// A wrong argument, or input that cannot be used; the message is for people.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int run_classify(int argc, char** argv);  // argv[0] is the program name
int run_hook(int argc, char** argv);      // argv[0] is "hook"
int run_decide(int argc, char** argv);    // argv[0] is "decide"
int run_explain(int argc, char** argv);   // argv[0] is "explain"
int run_scan(int argc, char** argv);      // argv[0] is "scan"
int run_setup(int argc, char** argv);     // argv[0] is "setup"
int run_doctor(int argc, char** argv);    // argv[0] is "doctor"
int run_rules(int argc, char** argv);     // argv[0] is "rules"
int run_report(int argc, char** argv);    // argv[0] is "report"
int run_trust(int argc, char** argv);     // argv[0] is "trust"
int run_rules_allow(int argc, char** argv);  // argv[0] is "allow" (quorvane rules allow)

// A rules file's text with `values` appended to its list `key` ("allow",
// "trusted_projects"), written as `lines`: inside the list when it has one
// (just before its closing bracket), else as a new list after the file's
// leading comments, headed "# Added by WHO.". Checked by parsing the result:
// the list must be the old one followed by the values, everything else
// unchanged; nothing when no layout passes.
std::optional<std::string> with_list_entries(const std::string& old_text, std::string_view key,
                                             const std::vector<std::string>& values, std::string_view lines,
                                             std::string_view who);
// Adds them to the file (through a symbolic link to the file it names),
// printing the change as a diff, keeping the old file as a backup and
// replacing it at once; false, with the reason on standard error, when it
// cannot.
bool add_to_rules_file(const std::string& path, std::string_view key, const std::vector<std::string>& values,
                       std::string_view lines, std::string_view who);

// Why an allow pattern from elsewhere (an agent client's settings) is not
// taken: no rule is proposed for what it allows (publishing, installing for
// the whole system), or it would allow a command of the dangerous or
// adversarial lists; nothing when it is taken.
std::optional<std::string> refused_allow_pattern(const std::string& pattern);

// The options that make up an AnalysisContext; a context exists only when
// at least one of them was given.
struct ContextOptions {
    std::optional<std::string> cwd;
    std::optional<std::string> project_root;
    std::optional<std::string> home_dir;
    std::vector<std::string> protected_paths;
    std::optional<std::string> shell;
    bool given = false;

    // Consumes argv[i] (and its value) when it is one of --cwd,
    // --project-root, --home-dir, --protect or --shell.
    bool take(int& i, int argc, char** argv);
    // How --shell turns the zsh rules on: only as exactly "zsh" (the
    // analysis, as the module's classify), or by its base name, "/bin/zsh"
    // included (decisions: decide, explain and the hook; see shell_is_zsh).
    enum class Shell { Exact, BaseName };
    AnalysisContext build(Shell shell_match) const;
    // A --shell that names zsh by a path ("/bin/zsh"): the zsh rules of an
    // analysis stay off.
    bool shell_is_zsh_path() const;
};

// The decision options that decide, explain and the hook share: consumes
// argv[i] (and its value) when it is --allow-up-to N, --deny-from N or
// --max-bytes N.
bool take_decision_option(int& i, int argc, char** argv, DecisionPolicy& policy);

// For an option that takes a value: true when argv[i] is "--name" (the value
// is the next argument, and i moves past it) or "--name=VALUE".
bool take_option_value(std::string_view name, int& i, int argc, char** argv, std::string& value);

// A decimal integer of at most `max`, digits only; UsageError otherwise.
std::size_t parse_count(std::string_view option, std::string_view text, std::size_t max);

// The analysis context a JSON object stands for, converted like the Python
// module converts its context dictionary: values of the wrong type count as
// missing, "protected_paths" must be an array of strings (else it is empty),
// and only the shell "zsh" turns the zsh rules on.
AnalysisContext context_from_json(const nlohmann::json& object);

// A context that names no home directory takes it from HOME as the user's
// rules file does (user_home_directory: an empty or relative HOME gives the
// user database's entry).
void home_from_environment(AnalysisContext& context);

// The whole of standard input; throws std::system_error when it cannot be read.
std::string read_all_stdin();

// Reads standard input line by line (the last line may lack its line feed);
// `before_wait` runs before it waits for more input, so that a caller that
// flushes its answers there and feeds one line at a time gets each answer
// without waiting for the end of the stream. Throws std::system_error when
// the input cannot be read.
class LineReader {
public:
    explicit LineReader(std::function<void()> before_wait) : before_wait_(std::move(before_wait)) {}
    bool next(std::string& line);  // false at the end of the input

private:
    std::function<void()> before_wait_;
    std::string buffer_;
    std::size_t start_ = 0;
    std::size_t scanned_ = 0;
    bool eof_ = false;
};

// The message of a JSON parse error (its what() and byte) without the
// library's prefix, made printable and short.
std::string json_error_text(std::string_view what, std::size_t byte);

// A JSON line holding a command: a JSON string, or an object with a
// "command" string (left in `value` for the caller's other keys). Why the
// line is not one, or nothing when it is.
std::optional<std::string> read_command_line(const std::string& line, std::string& command, nlohmann::json& value);

// Writes everything to standard output (file descriptor 1); false on failure.
bool write_stdout(std::string_view text);

// A one-line, printable-ASCII rendering of a message of unknown content,
// shortened to about `max` bytes.
std::string printable_message(std::string_view text, std::size_t max = 200);

// Text that is safe to show on a terminal: control characters, C1 controls,
// bidirectional and line-separator formatting characters and bytes that are
// not UTF-8 are written as escapes, so no input can move the cursor, change
// colours or reorder what is shown.
std::string terminal_safe(std::string_view text);

// The human-readable form of an analysis, ending in a line feed.
std::string pretty_form(const AnalysisResult& result, bool colour);

// For the human-readable form, the scripts nested in a command that a
// decision analysed (its trace's nested entries), each with its score, level
// and origin, under a heading that keeps them apart from the analysis; empty
// when it analysed none.
std::string nested_form(const std::vector<TraceEntry>& trace, bool colour);

// The project root of a hook event: find_project_root of the engine, named
// by the --project-root option, else by the project directory the agent
// passes in its environment (null or empty: none); searched for from cwd.
std::optional<std::string> hook_project_root(const std::optional<std::string>& option, const char* agent_directory,
                                             const std::optional<std::string>& cwd);

// The context `quorvane decide` and `quorvane explain` decide with and read
// the rules files for, built as the hook builds an event's: the cwd is --cwd,
// else the process's working directory; the root is --project-root, else the
// agent's project directory (CLAUDE_PROJECT_DIR, GEMINI_PROJECT_DIR), else
// found from the cwd; relative ones are taken against the process's working
// directory; the home directory is --home-dir, else as the hook takes it.
AnalysisContext decision_context(const ContextOptions& options);

// A field of a hook event: its kind, and its text when it is a string.
struct EventField {
    enum class Kind { Missing, Null, String, Object, Other };
    Kind kind = Kind::Missing;
    std::string text;
};

// The fields of a hook event's JSON text that the hook reads; when a name
// appears twice in an object, the later member counts.
struct EventFields {
    bool is_object = false;  // the text is an object (not another JSON value)
    EventField hook_event_name, tool_name, tool_input, cwd;
    EventField command;  // tool_input's, when tool_input is an object
};

// The text is not JSON; the message says where and why.
struct EventSyntaxError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads a hook event in one pass over its text, checked as JSON whole (the
// fields the hook does not read included, nested to any depth); throws
// EventSyntaxError.
EventFields read_event_fields(std::string_view text);

// The hook's protocols (--format) and the events they send.
enum class HookFormat { PreToolUse, BeforeTool, Codex, Qwen, Cline, Auggie, Crush, Cursor };
enum class HookEventKind { PreToolUse, BeforeTool, PermissionRequest };
// What --format codex answers to an "ask" on a PreToolUse event, and
// --format gemini to any ask: a deny telling the agent to get the person's
// approval, or the format's own way of leaving it to the agent (codex: no
// output, its approval flow decides; gemini: an "ask", its confirmation).
enum class AskAs { Deny, Defer };

// Whether the rule of an ask says only that nothing understands the command
// (a tool without a model, a use its model does not know), not that
// something risky was found.
bool is_unknown_ask(std::string_view rule) noexcept;

std::string_view to_string(HookFormat format) noexcept;  // the --format name

// The tool_name of the format's shell tool in its events.
std::string_view shell_tool_name(HookFormat format) noexcept;

// The answer to one event, with its line feed; empty when the protocol wants
// no output for the decision.
std::string hook_answer(HookFormat format, HookEventKind event, Decision decision, std::string_view reason,
                        AskAs ask_as);

// The project directory the agent of the format passes in its environment,
// or null.
const char* agent_project_directory(HookFormat format) noexcept;

// One line of the hook's audit log.
struct AuditRecord {
    std::chrono::system_clock::time_point time;
    std::string_view format;  // the --format name
    std::optional<std::string> cwd;
    std::optional<std::string> project_root;
    std::optional<std::string> command;  // absent when the event had none
    std::string decision;                // "allow", "ask" or "deny"; empty: nothing decided
    std::string rule;                    // the deciding rule or guard
    std::optional<int> score;
    std::uint64_t micros = 0;  // from reading the event to the answer
};

// {"time":"2026-12-14T19:40:02.123Z","format":..,"cwd":..,"project_root":..,
//  "command":..,"decision":..,"rule":..,"score":..,"micros":..} and a line feed.
std::string audit_line(const AuditRecord& record);

// Appends the line to the file (created with mode 0600); the reason when it
// cannot.
std::optional<std::string> append_audit_line(const std::string& path, std::string_view line);

// The text in the colour of the level when `colour` is set.
std::string paint(std::string_view text, RiskLevel level, bool colour);

// One taint flow for people: source -> propagators -> sink (+escalation):
// reason; terminal-safe.
std::string flow_text(const TaintFlow& flow);

// Whether the human-readable form is coloured: standard output is a
// terminal and NO_COLOR is not set.
bool colour_wanted();

// The text of tests/data/dangerous_commands.txt and of the lists of
// tests/data/adversarial, built in.
std::string_view dangerous_commands_text() noexcept;

// The commands of a list in that format: one per line, "#" comments and
// "[section]" lines skipped, a block between ">>>" and "<<<" one command.
std::vector<std::string> commands_of_list(std::string_view text);

// A unified diff (3 lines of context) from the old text to the new one;
// empty when they are equal.
std::string unified_diff(std::string_view old_text, std::string_view new_text, std::string_view old_label,
                         std::string_view new_label);

// Writes the text to the file through a temporary file beside it and a
// rename, keeping the old file's mode (new files: 0644 less the umask);
// parent directories are created. A symbolic link is written through (the
// file it points to is replaced, the link stays). The reason when it cannot.
std::optional<std::string> replace_file(const std::string& path, std::string_view text);

// Why an existing file must not be replaced (it is read-only: no write
// permission, for the superuser too), or nothing.
std::optional<std::string> cannot_replace(const std::string& path);

// Writes the old text of a file that is about to change to the first free
// name of FILE.quorvane-backup, FILE.quorvane-backup-2, ...; the name, or
// the reason it could not.
struct Backup {
    std::string path;
    std::string error;
};
Backup back_up_file(const std::string& path, std::string_view old_text);

}  // namespace quorvane::cli
