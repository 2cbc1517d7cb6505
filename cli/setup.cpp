// quorvane setup: writes the hook into an agent client's settings file,
// merged with what the file holds (other hooks and keys kept, an earlier
// quorvane hook replaced in place), with a backup of the old file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "agent_clients.hpp"
#include "agent_plugins.hpp"
#include "cli.hpp"

namespace quorvane::cli {
namespace {

// Setup has exit codes of its own, apart from those run_scan returns: 1 stands for settings that
// could not be written and 2 for a usage error. The help text promises these numbers to scripts.
constexpr int kSetupDone = 0;
constexpr int kSetupFailed = 1;
constexpr int kSetupUsage = 2;

// The paths, events, matchers and timeouts listed here repeat what the ClientShape of each client
// holds, which is what the code goes by. A client that changes there must be changed here too.
constexpr std::string_view kSetupHelp =
    "usage: quorvane setup claude|gemini|codex|qwen|copilot|auggie|crush|cursor|pi|opencode|\n"
    "                      kilo|cline [--user | --project DIR] [--headless]\n"
    "                      [--ask-as deny|defer] [--log FILE | --no-log] [--observe] [--dry-run]\n"
    "                      [--import-rules]\n"
    "       quorvane setup --remove CLIENT [--user | --project DIR] [--dry-run]\n"
    "\n"
    "Writes `quorvane hook` into the agent client's settings, as the absolute\n"
    "path of this quorvane (a symbolic link stays the link), for its shell\n"
    "tool, with a timeout in the client's unit and the audit log on:\n"
    "  claude  ~/.claude/settings.json (--project: DIR/.claude/settings.json),\n"
    "          PreToolUse, matcher Bash, timeout 10 (seconds)\n"
    "  gemini  ~/.gemini/settings.json (--project: DIR/.gemini/settings.json),\n"
    "          BeforeTool, matcher run_shell_command, timeout 10000 (milliseconds)\n"
    "  auggie  ~/.augment/settings.json (--project: DIR/.augment/settings.json),\n"
    "          PreToolUse, matcher launch-process, timeout 10000 (milliseconds)\n"
    "  cursor  ~/.cursor/hooks.json (--project: DIR/.cursor/hooks.json),\n"
    "          beforeShellExecution (no matcher, no timeout)\n"
    "  crush   ~/.config/crush/crush.json, PreToolUse, matcher bash, timeout 10\n"
    "          (seconds)\n"
    "  pi      ~/.pi/agent/extensions/quorvane.ts (--project: DIR/.pi/extensions/),\n"
    "          an extension of quorvane's own for the bash tool\n"
    "  opencode ~/.config/opencode/plugin/quorvane.js (--project:\n"
    "          DIR/.opencode/plugin/), a plugin of quorvane's own for the bash tool\n"
    "  kilo    ~/.config/kilo/plugins/quorvane.js (--project: DIR/.kilo/plugins/),\n"
    "          the OpenCode plugin\n"
    "  cline   ~/.cline/hooks/PreToolUse ($CLINE_DIR/hooks; --project:\n"
    "          DIR/.clinerules/hooks/), a script of quorvane's own; Cline has no\n"
    "          ask, and its cancel (for an ask or a deny) stops the whole run\n"
    "  codex   $CODEX_HOME/hooks.json (default ~/.codex/hooks.json), PreToolUse\n"
    "          and PermissionRequest, matcher Bash, timeout 10 (seconds)\n"
    "  qwen    ~/.qwen/settings.json (--project: DIR/.qwen/settings.json),\n"
    "          PreToolUse, matcher run_shell_command, timeout 10 (seconds)\n"
    "  copilot ~/.copilot/hooks/quorvane.json ($COPILOT_HOME/hooks; --project:\n"
    "          DIR/.github/hooks/quorvane.json), PreToolUse, matcher Bash,\n"
    "          timeoutSec 10\n"
    "The hook command ends in `|| exit 2`: the clients run it through a shell,\n"
    "so a quorvane that cannot start (moved, deleted, not executable) blocks\n"
    "the command instead of letting it run. The project's settings, which teams\n"
    "commit, name no path of this machine: they run `quorvane` from the\n"
    "agent's PATH, and block every shell command where it is not installed;\n"
    "they write no audit log unless --log is given.\n"
    "The file's other keys and hooks are kept; a quorvane hook already there is\n"
    "replaced in place, so running setup again changes nothing. The old file is\n"
    "kept beside it as FILE.quorvane-backup (-2, -3, ... when that exists). A\n"
    "settings file that is a symbolic link stays one: the file it points to is\n"
    "written. A file that is not a JSON object, or holds comments, is left as\n"
    "it is.\n"
    "\n"
    "  --user         the user's settings (the default)\n"
    "  --project DIR  the project's settings (all but codex)\n"
    "  --headless     for runs without a person to confirm: gemini answers an\n"
    "                 ask with a deny telling the agent to get the person's\n"
    "                 approval (--ask-as deny)\n"
    "  --ask-as deny|defer\n"
    "                 codex and gemini: what an ask becomes. deny: a deny telling\n"
    "                 the agent to get the person's approval; defer: left to the\n"
    "                 client (codex: its own approval and sandbox; gemini: its\n"
    "                 confirmation). Without it, gemini defers, and codex denies\n"
    "                 what is risky (with the reason) and defers what quorvane\n"
    "                 does not understand (an unknown tool or option)\n"
    "  --log FILE     the audit log (default $XDG_STATE_HOME/quorvane/audit.jsonl,\n"
    "                 else ~/.local/state/quorvane/audit.jsonl); --no-log: none\n"
    "  --observe      a hook that answers nothing and logs what it would have\n"
    "                 answered (quorvane report summarises the log): the client\n"
    "                 behaves as without quorvane; run setup again without it to\n"
    "                 let quorvane answer\n"
    "  --remove       take quorvane's hook entries out of the settings and keep\n"
    "                 everything else (a group or event left empty goes too)\n"
    "  --dry-run      print the change as a diff and write nothing\n"
    "  --import-rules the client's allow rules for shell commands become the\n"
    "                 user's quorvane rules, each that would allow a dangerous\n"
    "                 command reported and left out\n"
    "\n"
    "It ends with what is left for the person to do (Gemini: trust the\n"
    "folder; Codex: review the hook in /hooks) and a test of the hook.\n"
    "Exit status: 0 done (or nothing to do), 1 the settings could not be\n"
    "written, 2 a usage error.\n";

// What the command line asked for, after parse_setup_options has checked that the parts go
// together. The functions below rely on those checks and do not repeat them.
struct SetupOptions {
    // Null only while parsing and when help was asked for; run_setup answers the help before it
    // dereferences the pointer.
    const ClientShape* client = nullptr;
    // None means the user's own settings, which is also what --user asks for.
    std::optional<std::string> project;
    bool headless = false;
    bool remove = false;
    bool observe = false;
    std::string ask_as;  // "deny", "defer", or empty for the format's default
    bool dry_run = false;
    bool import_rules = false;
    bool no_log = false;
    std::optional<std::string> log;
    bool help = false;
};

// Works in two stages: the loop reads each argument by itself, and the checks after it look at the
// combination, so the order of the arguments on the command line does not matter. Failures are
// thrown as UsageError, which run_setup turns into status 2.
SetupOptions parse_setup_options(int argc, char** argv) {
    SetupOptions options;
    bool user = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string value;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--user") {
            user = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--dry-run") {
            options.dry_run = true;
        } else if (arg == "--remove") {
            options.remove = true;
        } else if (arg == "--observe") {
            options.observe = true;
        } else if (arg == "--import-rules") {
            options.import_rules = true;
        } else if (arg == "--no-log") {
            options.no_log = true;
        } else if (take_option_value("--project", i, argc, argv, value)) {
            if (value.empty()) throw UsageError("--project needs a directory");
            options.project = absolute_directory(value);
        } else if (take_option_value("--ask-as", i, argc, argv, value)) {
            if (value != "deny" && value != "defer")
                throw UsageError("unknown --ask-as '" + printable_message(value, 40) + "' (deny or defer)");
            options.ask_as = value;
        } else if (take_option_value("--log", i, argc, argv, value)) {
            if (value.empty()) throw UsageError("--log needs a file");
            // Goes through absolute_directory like the project's path: the hook that will write
            // this log runs later, from whatever directory the agent is in then.
            options.log = absolute_directory(value);
        } else if (!arg.starts_with("-") && options.client == nullptr) {
            // Only the first word without a dash is taken as the client. With "setup claude
            // gemini" the pointer is already set at the second word, which therefore falls through
            // to the unknown argument error.
            options.client = find_client(arg);
            if (options.client == nullptr)
                throw UsageError("unknown client '" + printable_message(arg, 40) + "' (" + client_names() + ")");
        } else {
            throw UsageError("unknown setup argument '" + printable_message(arg, 60) + "'");
        }
    }
    // Help returns before the checks, so it needs no client. A bad argument in the loop has
    // already thrown by then, whether it stood before or after --help.
    if (options.help) return options;
    if (options.client == nullptr) throw UsageError("which client? (" + client_names() + ")");
    if (user && options.project) throw UsageError("--user and --project exclude each other");
    if (options.no_log && options.log) throw UsageError("--log and --no-log exclude each other");
    // Decided by the format and not by the client's name, so a client that shares one of these two
    // formats may use the option as well.
    if (!options.ask_as.empty() && options.client->format != "codex" && options.client->format != "gemini")
        throw UsageError("--ask-as is for codex and gemini; " + std::string(options.client->name) +
                         " shows the person every ask");
    // For the gemini format --headless is another way to write --ask-as deny, and the two conflict
    // only when defer was asked for. For the other formats the flag is accepted and changes
    // nothing in ask_as.
    if (options.headless && options.client->format == "gemini") {
        if (options.ask_as == "defer") throw UsageError("--headless is --ask-as deny; leave out one of them");
        options.ask_as = "deny";
    }
    if (options.remove &&
        (options.headless || !options.ask_as.empty() || options.log || options.no_log || options.observe))
        throw UsageError("--remove takes only --user, --project and --dry-run");
    if (options.observe && options.no_log) throw UsageError("--observe keeps its answers in the log; leave out --no-log");
    // run_setup gives a project's hook no log unless --log names one, and an observing hook
    // without a log would leave no trace of its answers.
    if (options.observe && options.project && !options.log)
        throw UsageError("--observe with --project needs --log FILE (the project's settings name no log otherwise)");
    // An empty project_directory marks a client that has only the user's settings.
    if (options.project && options.client->project_directory.empty())
        throw UsageError(std::string(options.client->name) + " reads its hooks from " +
                         settings_file(*options.client, std::nullopt) + " only; leave out --project");
    if (options.project) {
        // stat follows symbolic links, so a link to a directory is accepted as well. Checked last,
        // after the mistakes that can be seen without touching the disk.
        struct stat info {};
        if (::stat(options.project->c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            throw UsageError("--project " + *options.project + " is not a directory");
    }
    return options;
}

// Thrown when the settings are valid JSON of a shape that the hook cannot be merged into. It is a
// type of its own because the fault lies in the file and not in the arguments: run_setup answers
// it with status 1, not 2.
struct MergeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Builds a new entry for the hook. A client without a timeout key gets the command alone; the
// others get type, command and timeout, in that order, since ordered_json keeps keys as they were
// added.
nlohmann::ordered_json our_entry(const ClientShape& client, const std::string& command) {
    nlohmann::ordered_json entry;
    if (client.timeout_key.empty()) {
        entry[std::string(client.command_key)] = command;
        return entry;
    }
    entry["type"] = "command";
    entry[std::string(client.command_key)] = command;
    // In the flat layout each entry names its own matcher. In the grouped one the matcher belongs
    // to the group around the entry, where merge_hook writes it.
    if (client.layout == HookLayout::Flat && !client.matcher.empty()) entry["matcher"] = client.matcher;
    entry[std::string(client.timeout_key)] = client.timeout;
    return entry;
}

// Tells quorvane's entries from those of others by what is_quorvane_hook says of the command text,
// not by comparing it with the new command, so that an entry set up with other options can be
// found too. An entry that is no object, or whose command is missing or no string, counts as
// someone else's and is kept.
bool is_our_entry(const nlohmann::ordered_json& entry, const ClientShape& client) {
    if (!entry.is_object()) return false;
    const auto command = entry.find(std::string(client.command_key));
    return command != entry.end() && command->is_string() && is_quorvane_hook(command->get_ref<const std::string&>());
}

// An event without matchers (Cursor's beforeShellExecution) is ours whole.
bool has_our_matcher(const nlohmann::ordered_json& object, const ClientShape& client) {
    if (client.matcher.empty()) return true;
    const auto matcher = object.find("matcher");
    // The matcher must be the same text: for the matcher "Bash", a group with "Bash|Edit" or
    // without any matcher is not ours. A quorvane entry found there is taken out, and the hook
    // goes into a group of its own.
    return matcher != object.end() && matcher->is_string() && matcher->get_ref<const std::string&>() == client.matcher;
}

// The entries of one event's list with our hook: the first quorvane entry
// with our matcher is updated in place (its other keys kept), every other
// one taken out, and a new one added when there was none. In the grouped
// layout, the entries are those of each group, and a group that held only
// quorvane entries it lost goes too.
nlohmann::ordered_json merge_entries(nlohmann::ordered_json& list, const ClientShape& client, bool& placed,
                                     bool matcher_ours, const std::string& command) {
    // The entries are moved out of the given list into this one, so the caller must put the result
    // in the list's place and not read the old entries again.
    nlohmann::ordered_json kept = nlohmann::ordered_json::array();
    for (nlohmann::ordered_json& entry : list) {
        if (!is_our_entry(entry, client)) {
            // Entries of others pass through untouched and in their order. Given an entry of
            // another tool and then two of quorvane's with our matcher, the result is the first
            // and the updated second, and the third is dropped by having no branch here.
            kept.push_back(std::move(entry));
        } else if (!placed && (matcher_ours || has_our_matcher(entry, client))) {
            if (!client.timeout_key.empty()) entry["type"] = "command";
            // Assigning to a key that exists keeps its place in the object. An entry that already
            // has these values therefore stays equal to what it was, which is how run_setup sees
            // that nothing changed.
            entry[std::string(client.command_key)] = command;
            if (!client.timeout_key.empty()) entry[std::string(client.timeout_key)] = client.timeout;
            kept.push_back(std::move(entry));
            // The flag belongs to the caller and is carried from group to group, so that an event
            // ends up with one quorvane entry even when several groups held one.
            placed = true;
        }
    }
    return kept;
}

// The settings with our hook in each of the client's events.
nlohmann::ordered_json merge_hook(nlohmann::ordered_json root, const ClientShape& client, const std::string& path,
                                  const std::string& command) {
    // A version the file already has is kept. This key and "hooks" are added before the reference
    // below is taken, because ordered_json stores its members in a vector and a later addition to
    // root could leave that reference dangling.
    if (client.versioned && !root.contains("version")) root["version"] = 1;
    if (!root.contains("hooks")) root["hooks"] = nlohmann::ordered_json::object();
    nlohmann::ordered_json& hooks = root["hooks"];
    // A value of another type belongs to someone and is not overwritten. The function works on its
    // own copy of the settings, so a throw leaves the caller's as they were.
    if (!hooks.is_object()) throw MergeError(path + ": \"hooks\" is not an object; it is left as it is");
    for (const std::string_view event_name : client.events) {
        // The events are a list of fixed length, and a client with fewer leaves the rest empty.
        if (event_name.empty()) continue;
        const std::string event(event_name);
        if (!hooks.contains(event)) hooks[event] = nlohmann::ordered_json::array();
        nlohmann::ordered_json& groups = hooks[event];
        if (!groups.is_array())
            throw MergeError(path + ": \"hooks\"." + event + " is not an array; it is left as it is");
        // Starts anew for each event, because a client with two events needs the hook in both.
        bool placed = false;
        if (client.layout == HookLayout::Flat) {
            // In the flat layout the event's list holds the entries themselves. No group can vouch
            // for a matcher here, hence the false: each entry is judged by its own.
            groups = merge_entries(groups, client, placed, false, command);
            if (!placed) groups.push_back(our_entry(client, command));
            continue;
        }
        nlohmann::ordered_json kept_groups = nlohmann::ordered_json::array();
        for (nlohmann::ordered_json& group : groups) {
            const auto inner = group.is_object() ? group.find("hooks") : group.end();
            // A group that is no object, or has no list of hooks, is not understood and is kept as
            // it stands. Its type is asked before anything is read through the iterator, which for
            // such a group points at nothing.
            if (!group.is_object() || inner == group.end() || !inner->is_array()) {
                kept_groups.push_back(std::move(group));
                continue;
            }
            // Taken before the merge, which moves the entries; the size is needed to tell a group
            // that lost entries from one that was empty before.
            const std::size_t before = inner->size();
            nlohmann::ordered_json kept = merge_entries(*inner, client, placed, has_our_matcher(group, client), command);
            // Only a group emptied by the merge is dropped: one entry before and none after goes,
            // while a group that was already empty (0 before, 0 after) is the person's own and
            // stays.
            if (kept.size() < before && kept.empty()) continue;
            *inner = std::move(kept);
            kept_groups.push_back(std::move(group));
        }
        // No entry could be updated, so a group of our own goes to the end, behind the groups that
        // are already there.
        if (!placed) {
            nlohmann::ordered_json group;
            group["matcher"] = client.matcher;
            group["hooks"] = nlohmann::ordered_json::array({our_entry(client, command)});
            kept_groups.push_back(std::move(group));
        }
        groups = std::move(kept_groups);
    }
    return root;
}

// The settings without quorvane's hook entries: a group, an event's list
// or the hooks object that held only those goes too; nothing else changes.
nlohmann::ordered_json remove_hook(nlohmann::ordered_json root, const ClientShape& client) {
    const auto hooks = root.find("hooks");
    if (hooks == root.end() || !hooks->is_object()) return root;
    // Only the events that setup writes for this client are searched. A quorvane entry that
    // someone put under another event stays, and so does a version key that merge_hook added.
    for (const std::string_view event_name : client.events) {
        if (event_name.empty()) continue;
        const auto groups = hooks->find(std::string(event_name));
        if (groups == hooks->end() || !groups->is_array()) continue;
        nlohmann::ordered_json kept_groups = nlohmann::ordered_json::array();
        // Whether this event lost an entry. An event that lost none is not written back, so its
        // list stays just as it was.
        bool removed = false;
        for (const nlohmann::ordered_json& group : *groups) {
            if (client.layout == HookLayout::Flat) {
                if (is_our_entry(group, client)) removed = true;
                else kept_groups.push_back(group);
                continue;
            }
            const auto inner = group.is_object() ? group.find("hooks") : group.end();
            if (inner == group.end() || !inner->is_array()) {
                kept_groups.push_back(group);
                continue;
            }
            nlohmann::ordered_json kept = nlohmann::ordered_json::array();
            for (const nlohmann::ordered_json& entry : *inner) {
                if (is_our_entry(entry, client)) removed = true;
                else kept.push_back(entry);
            }
            // A group goes when it had entries and each was quorvane's; one that was empty from
            // the start is kept.
            if (kept.empty() && !inner->empty()) continue;
            // A copy of the group with only its list exchanged, so that the matcher and other keys
            // beside it survive.
            nlohmann::ordered_json kept_group = group;
            kept_group["hooks"] = std::move(kept);
            kept_groups.push_back(std::move(kept_group));
        }
        if (!removed) continue;
        // An event whose list is now empty goes altogether. The erase makes the iterator useless,
        // which does no harm because the next round of the loop looks its event up afresh.
        if (kept_groups.empty()) hooks->erase(groups);
        else *groups = std::move(kept_groups);
    }
    if (hooks->empty()) root.erase(hooks);
    return root;
}

// Creates the directories above the log file, outermost first, and returns a message when one
// cannot be made. It expects an absolute path. A file directly under the root, or a name without a
// slash, needs no directory.
std::optional<std::string> make_log_directory(const std::string& log) {
    const std::size_t slash = log.rfind('/');
    if (slash == std::string::npos || slash == 0) return std::nullopt;
    const std::string directory = log.substr(0, slash);
    std::string partial;
    // Starts behind the leading slash, as the first piece would be empty otherwise. For
    // /home/u/state/audit.jsonl the directory is /home/u/state, and the rounds try /home, /home/u
    // and /home/u/state.
    std::size_t from = 1;
    while (from <= directory.size()) {
        // After the last slash find gives npos, which min turns into the length, so the last piece
        // is the whole directory and the next start lies beyond it and ends the loop.
        const std::size_t next = std::min(directory.find('/', from), directory.size());
        partial = directory.substr(0, next);
        struct stat info {};
        // mkdir is tried only where stat finds nothing, and EEXIST is no failure, since another
        // process may create the directory between the two calls. New directories are open to
        // their owner alone, because the log records the commands the agent ran.
        if (::stat(partial.c_str(), &info) != 0 && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot create " + partial + ": " + std::strerror(errno);
        from = next + 1;
    }
    return std::nullopt;
}

// The text after a set-up: the hook as it was written, the steps left for the person, a test and a
// warning about what stops the hook. The executable is the path for the commands the person types;
// in a project it differs from the bare name inside the hook command. A null log means that the
// hook writes none.
std::string closing_lines(const SetupOptions& options, const std::string& executable, const std::string& command,
                          const std::string* log) {
    const ClientShape& client = *options.client;
    std::string out;
    out += "  hook:      " + command + "\n";
    // The first event is taken as given, the second is shown only when the client has one; the
    // matcher and timeout are left out for clients without them.
    out += "             (" + std::string(client.events[0]);
    if (!client.events[1].empty()) out += " and " + std::string(client.events[1]);
    if (!client.matcher.empty()) out += ", matcher " + std::string(client.matcher);
    if (!client.timeout_key.empty())
        out += ", timeout " + std::to_string(client.timeout) + " " + std::string(client.timeout_unit);
    out += ")\n";
    out += "  audit log: " + (log != nullptr ? *log : std::string("none")) + "\n";

    std::vector<std::string> todo;
    // Folder trust matters only for a hook that comes with the project. The step is listed unless
    // the folder is known to be trusted, so an unclear answer shows it as well.
    if (client.name == "gemini" && options.project) {
        const TrustState trust = gemini_folder_trust(*options.project);
        if (trust.trust != Trust::Trusted)
            todo.push_back("trust the folder: Gemini ignores the hooks of a project it does not trust (" +
                           trust.detail + "). Start gemini in " + *options.project +
                           " and trust it when asked, or add \"" + *options.project + "\": \"TRUST_FOLDER\" to " +
                           trust.file + ".");
    }
    if (client.name == "copilot" && options.project) {
        const TrustState trust = copilot_folder_trust(*options.project);
        if (trust.trust != Trust::Trusted)
            todo.push_back("trust the folder: Copilot skips a repository's hooks in a folder nobody trusted, without "
                           "a word (" + trust.detail + "). Start copilot in " + *options.project +
                           " and trust it when asked.");
    }
    if (client.name == "codex")
        todo.push_back("start codex, open /hooks and trust the quorvane hook: Codex skips hooks nobody has "
                       "reviewed, without a word (codex exec runs them only after that review), and asks again "
                       "whenever the hook command changes (setup run from another path).");
    // Tests ask_as and not headless, because parse_setup_options has turned --headless into deny
    // for this format; either option takes the hint away.
    if (client.name == "gemini" && options.ask_as != "deny")
        todo.push_back("an allow does not skip Gemini's own confirmation; for headless runs (-p) set up with "
                       "--headless, or an ask waits for an answer nobody can give.");
    if (options.project && log == nullptr)
        todo.push_back("the project's settings name no audit log (a path of this machine); set QUORVANE_LOG in "
                       "the agent's environment to keep one.");
    if (!todo.empty()) {
        out += "Still to do (setup must not do it for you):\n";
        for (const std::string& item : todo) out += "  - " + item + "\n";
    }
    std::string hook_test = shell_quote(executable) + " hook";
    if (!client.format.empty()) hook_test += " --format " + std::string(client.format);
    // The command in the sample event is only text on the hook's standard input. shell_quote is
    // applied to the whole event, so that its quotes and the ~ reach the hook unchanged when the
    // person pastes the line.
    out += "Test the hook (it must print a deny):\n  echo " +
           shell_quote(sample_event(client, "rm -rf ~", "/tmp")) + " | " + hook_test + "\n";
    out += "Check the set-up any time: " + shell_quote(executable) + " doctor --client " + std::string(client.name) +
           "\n";
    // One of three endings is printed, and observing comes first: the person must know that such a
    // hook blocks nothing by its answers, whether it was set up for the user or a project.
    if (options.observe)
        out += "Observing only: the hook answers nothing and logs what it would have answered. `quorvane report` "
               "summarises the log; run quorvane setup " + std::string(client.name) +
               " again without --observe to let quorvane answer.\n";
    else if (options.project)
        out += "The project's hook runs quorvane from the agent's PATH: where it is not installed, the hook "
               "cannot start and every shell command is blocked.\n";
    else
        out += "When " + executable + " is moved, deleted or not executable, the hook cannot start and " +
               std::string(client.name) + " blocks every shell command; run quorvane setup again after moving it.\n";
    return out;
}

// Writes the new text over the settings file with a backup of the old one
// (and makes it executable for a client that runs it); the message for the
// person, or the failure.
struct Written {
    // For the person in either case; failed tells the caller whether it belongs on standard error
    // or in the normal output.
    std::string message;
    bool failed = false;
};
// The order protects the old file: first whether it can be replaced at all, then the backup, then
// the new text. A failure at any of these steps ends the function with the settings not yet
// overwritten.
Written write_settings(const std::string& path, const SettingsText& old, const std::string& new_text,
                       bool executable) {
    // Asked before the backup is made, so that a refusal does not leave a needless copy beside the
    // file.
    if (auto failure = cannot_replace(path)) return {*failure + "; nothing changed", true};
    std::string backup_note;
    if (old.exists) {
        const Backup backup = back_up_file(path, old.text);
        // Without a backup nothing is written, as the old text would have no second copy.
        if (!backup.error.empty()) return {backup.error + "; " + path + " is left as it is", true};
        backup_note = " (the old file is kept as " + backup.path + ")";
    }
    if (auto failure = replace_file(path, new_text)) return {*failure + "; nothing changed", true};
    // For a client that runs the file itself, which it cannot do without the execute permission.
    // The mode is set on the path after the new text is in place.
    if (executable && ::chmod(path.c_str(), 0755) != 0)
        return {"cannot make " + path + " executable: " + std::strerror(errno), true};
    return {"wrote " + path + backup_note, false};
}

// A file that setup writes whole (a plugin): its text, or an error when it
// is there but not quorvane's.
SettingsText read_plugin(const std::string& path) {
    SettingsText read;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A missing file is the normal case of a first set-up and no error; any other reason means
        // that something is there which cannot be read. errno is still that of the failed open, so
        // it must be looked at before other calls change it.
        read.exists = errno != ENOENT;
        if (read.exists) read.error = "cannot read " + path + ": " + std::strerror(errno);
        return read;
    }
    read.exists = true;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    read.text = bytes.str();
    // plugin_hook_command finding no hook command in the text means that the file is someone
    // else's. run_setup stops on this error, both when it writes and when it removes, so such a
    // file is neither replaced nor deleted.
    if (!plugin_hook_command(read.text))
        read.error = path + " was not written by quorvane setup; it is left as it is";
    return read;
}

// Takes out a plugin by deleting its file, which setup wrote whole. It relies on run_setup having
// read the file without error, and so on its being quorvane's. No backup is made: running setup
// again writes the file anew.
int remove_plugin(const SetupOptions& options, const std::string& path, const SettingsText& old) {
    const std::string name(options.client->name);
    if (!old.exists)
        return write_stdout("quorvane setup --remove " + name + ": " + path + " does not exist; nothing " +
                            (options.dry_run ? "would change" : "changed") + "\n")
                   ? kSetupDone
                   : kSetupFailed;
    // The diff against /dev/null shows the file as deleted, the usual way to write that in a
    // unified diff.
    if (options.dry_run) return write_stdout(unified_diff(old.text, "", path, "/dev/null")) ? kSetupDone : kSetupFailed;
    // unlink removes the name itself: where the path is a symbolic link, the link goes and the
    // file it points to stays.
    if (::unlink(path.c_str()) != 0) {
        std::fprintf(stderr, "quorvane setup --remove: cannot delete %s: %s\n", path.c_str(), std::strerror(errno));
        return kSetupFailed;
    }
    return write_stdout("quorvane setup --remove " + name + ": deleted " + path + "\n" + name +
                        " no longer runs quorvane: every command runs as it would without it.\n")
               ? kSetupDone
               : kSetupFailed;
}

int run_remove(const SetupOptions& options, const std::string& path, const SettingsText& old) {
    if (options.client->layout == HookLayout::Plugin) return remove_plugin(options, path, old);
    const std::string name(options.client->name);
    const nlohmann::ordered_json removed = remove_hook(old.json, *options.client);
    // The parsed values are compared. When they are equal the file is not written at all and keeps
    // its own indentation, which the dump below would replace with two spaces.
    if (!old.exists || removed == old.json) {
        const std::string out = path + " holds no quorvane hook; nothing " +
                                (options.dry_run ? "would change" : "changed") + "\n";
        return write_stdout("quorvane setup --remove " + name + ": " + out) ? kSetupDone : kSetupFailed;
    }
    const std::string new_text = removed.dump(2) + "\n";
    if (options.dry_run)
        return write_stdout(unified_diff(old.text, new_text, path, path)) ? kSetupDone : kSetupFailed;
    // False because JSON settings are read by the client and not run; the plugins, which may be
    // run, have left through remove_plugin above.
    const Written written = write_settings(path, old, new_text, false);
    if (written.failed) {
        std::fprintf(stderr, "quorvane setup --remove: %s\n", written.message.c_str());
        return kSetupFailed;
    }
    return write_stdout("quorvane setup --remove " + name + ": " + written.message + "\n" + name +
                        " no longer runs quorvane: its own permission rules decide every command.\n")
               ? kSetupDone
               : kSetupFailed;
}

}  // namespace

// Reads the options, finds the client's file, builds the hook command, merges it and writes the
// result. Removal and dry run branch off on the way. Nothing on disk is changed by this function
// before write_settings, so the returns before it leave the settings as they were.
int run_setup(int argc, char** argv) {
    SetupOptions options;
    try {
        options = parse_setup_options(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "quorvane setup: %s (see quorvane setup --help)\n", error.what());
        return kSetupUsage;
    }
    if (options.help) return write_stdout(kSetupHelp) ? kSetupDone : kSetupFailed;
    const ClientShape& client = *options.client;

    const std::string path = settings_file(client, options.project);
    const bool plugin = client.layout == HookLayout::Plugin;
    const SettingsText old = plugin ? read_plugin(path) : read_settings(path);
    // Removal needs no hook command and leaves here. When the file could not be read it goes on to
    // the common error message further down instead.
    if (options.remove && old.error.empty()) return run_remove(options, path, old);

    // The project's settings are committed and shared: no path of this
    // machine goes into them.
    const std::string running = running_executable();
    // The running path is kept beside this one, because the closing lines of a project still need
    // a command that works in the person's own shell.
    const std::string executable = options.project ? std::string("quorvane") : running;
    const std::string log = options.log ? *options.log : default_audit_log();
    // The default log lies under the home directory of whoever runs setup, which has no place in
    // settings that others share. A project therefore gets a log only when --log names one.
    const std::string* log_used = options.no_log || (options.project && !options.log) ? nullptr : &log;
    const std::string command = hook_command(client, executable, log_used, options.ask_as, options.observe);

    // Looked at only after the command was built, so that the person can be shown what to add by
    // hand. For a removal there is nothing to add and the hint is left out.
    if (!old.error.empty()) {
        std::fprintf(stderr, "quorvane setup: %s\n", old.error.c_str());
        if (!options.remove) std::fprintf(stderr, "Add the hook by hand: %s\n", command.c_str());
        return kSetupFailed;
    }
    bool unchanged = false;
    std::string new_text;
    if (plugin) {
        new_text = plugin_text(client.name, command);
        // A plugin is wholly quorvane's, so its text is compared as it stands: a changed path, log
        // or option gives another text and the file is written anew.
        unchanged = old.exists && old.text == new_text;
    } else {
        nlohmann::ordered_json merged;
        try {
            merged = merge_hook(old.json, client, path, command);
        } catch (const MergeError& error) {
            std::fprintf(stderr, "quorvane setup: %s\n", error.what());
            return kSetupFailed;
        }
        unchanged = old.exists && merged == old.json;
        // When the merge changed nothing, the old text is used as it is and not a fresh dump,
        // since the two can differ in spacing although the values are equal.
        new_text = unchanged ? old.text : merged.dump(2) + "\n";
    }

    std::string out;
    // A dry run returns from this block, ahead of the file, its backup and the log's directory,
    // none of which it may create.
    if (options.dry_run) {
        // A file that does not exist yet is shown as coming from /dev/null, which marks it in the
        // diff as new.
        out = unchanged ? path + ": already set up, nothing would change\n"
                        : unified_diff(old.text, new_text, old.exists ? path : "/dev/null", path);
        if (!write_stdout(out)) return kSetupFailed;
        // The flag tells the import that this is a dry run too, so both halves of the command only
        // show what they would do.
        return options.import_rules && import_client_rules(client, true) != 0 ? kSetupFailed : kSetupDone;
    }
    if (unchanged) {
        out = "quorvane setup " + std::string(client.name) + ": " + path + " is already set up; nothing changed\n";
    } else {
        const Written written = write_settings(path, old, new_text, client.executable);
        if (written.failed) {
            std::fprintf(stderr, "quorvane setup: %s\n", written.message.c_str());
            return kSetupFailed;
        }
        out = "quorvane setup " + std::string(client.name) + ": " + written.message + "\n";
    }
    // Done also when the settings were already right, so that running setup again restores a log
    // directory that was deleted. A failure is only a warning: the hook is in place and can answer
    // without its log.
    if (log_used != nullptr) {
        if (auto failure = make_log_directory(log))
            out += "  warning: " + *failure + "; the hook will report every line it cannot log\n";
    }
    // The person tests with the path of this quorvane even for a project, since the bare name in
    // the hook need not be on the PATH of their shell.
    out += closing_lines(options, options.project ? running : executable, command, log_used);
    if (!write_stdout(out)) return kSetupFailed;
    // Comes last, after the settings are written and reported. If the import fails the status is
    // 1, but the hook stays set up.
    if (options.import_rules && import_client_rules(client, false) != 0) return kSetupFailed;
    return kSetupDone;
}

}  // namespace quorvane::cli
