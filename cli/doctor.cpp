// quorvane doctor: would each agent client set up here run the hook? One
// line per check, a fix under each failure, exit status 1 when any fails.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "agent_clients.hpp"
#include "agent_plugins.hpp"
#include "cli.hpp"
#include "quorvane/policy.hpp"

namespace quorvane::cli {
namespace {

// Inspects the hook set up for each agent client and gathers the findings in a Report, whose
// failed flag decides the exit status. run_doctor settles the client and project; check_client
// then reads the settings files that exist, looks up the hook of each event with find_hook and
// passes the first event's hook to check_hook_command. Clients of the Plugin layout go through
// check_plugin instead, which wraps the command it finds as a FoundHook to reach the same command
// check. check_rules comes last, whichever client was chosen, and the report is written in one go
// after that.
constexpr int kDoctorHealthy = 0;
constexpr int kDoctorFailed = 1;
constexpr int kDoctorUsage = 2;

constexpr std::string_view kDoctorHelp =
    "usage: quorvane doctor [--client NAME] [--project DIR]\n"
    "\n"
    "NAME: claude, gemini, codex, qwen, copilot, auggie, crush, cursor, pi,\n"
    "opencode, kilo or cline. For each agent client whose settings files exist (the user's, and the\n"
    "project's for all but codex; --client: that client even without\n"
    "them), checks that the settings parse, that no setting turns every hook\n"
    "off (claude, qwen: disableAllHooks), that the quorvane hook is there for\n"
    "the client's shell tool, that its command is an executable quorvane of\n"
    "this version with the client's --format, that it blocks when quorvane\n"
    "cannot start (`|| exit 2`), that its timeout is sane in the client's\n"
    "unit, how Gemini's hook answers an ask in headless runs, that Gemini and\n"
    "Copilot trust the project folder (for project settings), that Codex\n"
    "recorded a review of the hook, that the rules files parse and that the\n"
    "audit log can be written. One line per check: ok, FAIL (with a fix on the\n"
    "next line) or note. The project is --project DIR, else the nearest of the\n"
    "current directory and its parents holding .git or .quorvane.toml, else\n"
    "the current directory.\n"
    "Exit status: 0 every check passed, 1 a check failed, 2 a usage error.\n";

// Keeps the lines in the order of the checks. Only fail sets failed_, and nothing resets it, so
// one failure among many passed checks is enough for exit status 1; notes leave the status alone.
class Report {
public:
    // The status words are padded to four characters so that the client names line up.
    void ok(const std::string& client, const std::string& text) { line("ok  ", client, text); }
    void note(const std::string& client, const std::string& text) { line("note", client, text); }
    void fail(const std::string& client, const std::string& text, const std::string& fix) {
        line("FAIL", client, text);
        out_ += "      fix: " + fix + "\n";
        failed_ = true;
    }
    bool failed() const { return failed_; }
    const std::string& text() const { return out_; }

private:
    void line(std::string_view status, const std::string& client, const std::string& text) {
        out_ += std::string(status) + "  " + client + ": " + text + "\n";
    }
    std::string out_;
    bool failed_ = false;
};

// Whether a group's matcher selects the client's shell tool: none, empty
// and "*" select every tool; anything else is a regular expression.
bool matcher_selects(const nlohmann::ordered_json& group, std::string_view tool) {
    const auto matcher = group.find("matcher");
    if (matcher == group.end() || matcher->is_null()) return true;
    // A matcher of another type, such as a number, selects nothing, so a hook under it is reported
    // as missing.
    if (!matcher->is_string()) return false;
    const std::string& text = matcher->get_ref<const std::string&>();
    // Comparing with the tool name first settles the plain case without building a regular
    // expression.
    if (text.empty() || text == "*" || text == tool) return true;
    try {
        // regex_match needs the whole name to match: for a tool called Bash, "Bash|Edit" selects
        // it but "Ba" does not.
        return std::regex_match(std::string(tool), std::regex(text));
    } catch (const std::regex_error&) {
        // An expression that does not compile selects nothing, so the group is passed over and the
        // run goes on.
        return false;
    }
}

// Holds a copy of the entry, so it does not depend on the settings it was found in. The second
// entry of the first group has group 0 and index 1; check_plugin leaves both at 0.
struct FoundHook {
    std::string file;
    nlohmann::ordered_json entry;
    std::size_t group = 0;  // its place: the group in the event's list, the entry in the group
    std::size_t index = 0;
};

// Returns the first match in file order, or nothing when the hooks object or the event's list is
// missing or has the wrong type. Malformed groups and entries are skipped, so one of them does not
// hide a good hook further down.
std::optional<FoundHook> find_hook(const SettingsText& settings, const std::string& file, const ClientShape& client,
                                   std::string_view event) {
    const auto hooks = settings.json.find("hooks");
    if (hooks == settings.json.end() || !hooks->is_object()) return std::nullopt;
    const auto groups = hooks->find(std::string(event));
    if (groups == hooks->end() || !groups->is_array()) return std::nullopt;
    // Accepts an entry only when its command is a string. check_hook_command relies on this, as it
    // reads the command without testing its type.
    const auto ours = [&client](const nlohmann::ordered_json& entry) {
        if (!entry.is_object()) return false;
        const auto command = entry.find(std::string(client.command_key));
        return command != entry.end() && command->is_string() &&
               is_quorvane_hook(command->get_ref<const std::string&>());
    };
    for (std::size_t g = 0; g < groups->size(); ++g) {
        const auto& group = (*groups)[g];
        if (!group.is_object() || !matcher_selects(group, client.matcher)) continue;
        // In the flat layout the group is itself the entry, so it is tested directly and its index
        // is 0; otherwise the entries sit in an inner "hooks" list.
        if (client.layout == HookLayout::Flat) {
            if (ours(group)) return FoundHook{file, group, g, 0};
            continue;
        }
        const auto inner = group.find("hooks");
        if (inner == group.end() || !inner->is_array()) continue;
        for (std::size_t i = 0; i < inner->size(); ++i)
            if (ours((*inner)[i])) return FoundHook{file, (*inner)[i], g, i};
    }
    return std::nullopt;
}

// Codex records the review of each hook in its config.toml as a table
// [hooks.state."FILE:EVENT:GROUP:ENTRY"] with a trusted_hash (EVENT in
// snake case: pre_tool_use); a hook without one is skipped without a word,
// and so is one whose command changed since (the hash no longer matches).
void check_codex_review(Report& report, const ClientShape& client, const FoundHook& hook, std::string_view event) {
    const std::string name(client.name);
    // An underscore goes before each capital except one that opens the name, so PreToolUse becomes
    // pre_tool_use. A run of capitals is split letter by letter: RunXY would become run_x_y.
    std::string snake;
    for (const char c : event) {
        if (c >= 'A' && c <= 'Z') {
            if (!snake.empty()) snake.push_back('_');
            snake.push_back(static_cast<char>(c - 'A' + 'a'));
        } else {
            snake.push_back(c);
        }
    }
    const std::string config = user_settings_directory(client) + "/config.toml";
    std::ifstream in(config, std::ios::binary);
    std::ostringstream bytes;
    // A config.toml that cannot be opened leaves the text empty, which ends up as a missing
    // review.
    if (in) bytes << in.rdbuf();
    const std::string text = bytes.str();
    // The key contains the hook's position, so a review is tied to it: when another group is
    // inserted before the hook, group 0 becomes 1 and the old table no longer matches.
    const std::string key = hook.file + ":" + snake + ":" + std::to_string(hook.group) + ":" + std::to_string(hook.index);
    const std::size_t table = text.find("[hooks.state.\"" + key + "\"]");
    // The table ends where a later line begins with "[", or at the end of the text. Without this
    // limit a trusted_hash belonging to a following table would count for this hook.
    const std::size_t next = table == std::string::npos ? table : text.find("\n[", table + 1);
    const bool reviewed = table != std::string::npos &&
                          text.substr(table, next == std::string::npos ? std::string::npos : next - table)
                                  .find("trusted_hash") != std::string::npos;
    // Only the presence of trusted_hash is tested, not its value, which is why a review found
    // gives a note and not an ok.
    if (!reviewed)
        report.fail(name, "Codex has no review of the quorvane hook for " + std::string(event) + " (no [hooks.state.\"" +
                              key + "\"] in " + config + "): it skips the hook without a word",
                    "start codex, open /hooks and trust the quorvane hook");
    else
        report.note(name, "Codex recorded a review of the hook for " + std::string(event) +
                              "; if the command changed since (setup run again from another path), Codex skips it "
                              "until /hooks trusts it again");
}

// The program a command word names: as written when it holds a slash, else
// the first executable of that name on PATH; empty when none.
std::string resolve_program(const std::string& word) {
    if (word.find('/') != std::string::npos) return word;
    const char* path = std::getenv("PATH");
    // With PATH unset the rest is empty, and the loop then tries the current directory once before
    // giving up.
    std::string_view rest = path != nullptr ? path : "";
    while (true) {
        const std::size_t colon = rest.find(':');
        std::string directory(rest.substr(0, colon));
        // An empty part of PATH, as between the colons of "/usr/bin::/bin", means the current
        // directory.
        if (directory.empty()) directory = ".";
        const std::string candidate = directory + "/" + word;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        // Tested after the candidate, so that the last directory, which has no colon behind it, is
        // still tried.
        if (colon == std::string_view::npos) return {};
        rest.remove_prefix(colon + 1);
    }
}

// Runs the program through the shell, hence the quoting, and drops its error output. Line ends are
// trimmed so that the caller can compare the whole text. A program that cannot be run gives an
// empty string, which the caller reports as a version mismatch.
std::string program_version(const std::string& program) {
    const std::string command = shell_quote(program) + " --version 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Understands both "--log FILE" and "--log=FILE", and the first occurrence wins. A name standing
// last without a value gives nothing, whereas "--log=" gives an empty string. The character after
// the name must be "=", so "--logs=x" is not taken for --log.
std::optional<std::string> option_value(const std::vector<std::string>& words, std::string_view name) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == name && i + 1 < words.size()) return words[i + 1];
        if (words[i].size() > name.size() && words[i].starts_with(name) && words[i][name.size()] == '=')
            return words[i].substr(name.size() + 1);
    }
    return std::nullopt;
}

// Builds the command shown to the user as a fix. The project path is quoted because the text is
// meant to be run in a shell.
std::string setup_command(const ClientShape& client, const std::optional<std::string>& project) {
    std::string command = "quorvane setup " + std::string(client.name);
    if (project) command += " --project " + shell_quote(*project);
    return command;
}

// Needs an entry with a string under the client's command key and a command that splits into at
// least one non-empty word, since the first word and its first character are read without a test.
// The project is set when the hook comes from project settings; it changes both the suggested fix
// and whether a bare program name is acceptable. A program that cannot be found or executed ends
// the checks early.
void check_hook_command(Report& report, const ClientShape& client, const FoundHook& hook,
                        const std::optional<std::string>& project) {
    const std::string name(client.name);
    const std::string command = hook.entry[std::string(client.command_key)].get<std::string>();
    const HookCommandWords read = hook_command_words(command).value_or(HookCommandWords{});
    const std::vector<std::string>& words = read.words;
    const std::string fix_setup = setup_command(client, project);
    const std::string program = resolve_program(words.front());
    // A hook that fails to start blocks commands if the command line itself ends in a blocking
    // exit or the client treats a failed hook as a refusal. Only when neither holds do commands
    // run unchecked.
    const std::string cannot_start = read.fails_closed || !client.fails_open
                                         ? " (the hook cannot start: every shell command is blocked)"
                                         : " (the hook cannot start: every command runs unchecked)";
    // In observing mode a missing `|| exit 2` is not reported as a failure; the note takes its
    // place.
    const bool observing = std::find(words.begin(), words.end(), "--observe") != words.end();
    if (observing)
        report.note(name, "observing only (--observe): the hook answers nothing and logs what it would have "
                          "answered; " + fix_setup + " lets it answer");
    else if (!read.fails_closed && client.fails_open)
        report.fail(name, "the hook command does not end in `|| exit 2`: when quorvane cannot start, " + name +
                              " runs the command unchecked",
                    fix_setup);
    // A relative path with a slash, such as bin/quorvane, comes here too. resolve_program returns
    // it as written, so the branch for an empty program concerns bare names alone.
    if (words.front().front() != '/') {
        // The project's settings name quorvane by its name, found on the
        // agent's PATH; elsewhere the absolute path is wanted.
        if (program.empty()) {
            report.fail(name, "hook command " + words.front() + " is not found on PATH" + cannot_start,
                        project ? std::string("install quorvane on the agent's PATH")
                                : fix_setup + " (it writes the absolute path of quorvane)");
            // Without a program there is no version to ask for, and the format, timeout and log
            // checks are left until the command is mended.
            return;
        }
        // A bare name passes only in project settings, which may be shared between machines, and
        // only if the command fails closed: a machine without quorvane then blocks instead of
        // running commands unchecked.
        if (project && read.fails_closed)
            report.ok(name, "the project's hook runs " + words.front() + " from the agent's PATH (here " + program +
                                "; where it is missing, every shell command is blocked)");
        else
            report.fail(name, "hook command " + words.front() + " is not an absolute path (found here as " + program +
                                  "; the agent's PATH may differ)",
                        fix_setup + " (it writes the absolute path of quorvane)");
    } else if (::access(program.c_str(), X_OK) != 0) {
        report.fail(name, "hook command " + program + " is not an executable file" + cannot_start, fix_setup);
        return;
    }
    const std::string version = program_version(program);
    // The literal and the version macro are joined at compile time, so the whole output must equal
    // "quorvane " followed by this build's version; any extra text counts as a mismatch.
    if (version != "quorvane " QUORVANE_VERSION) {
        report.fail(name, program + " --version says \"" + printable_message(version, 60) + "\", this is quorvane " +
                              QUORVANE_VERSION,
                    fix_setup + " (run with the quorvane you mean to use)");
    } else {
        report.ok(name, "hook runs " + program + " (quorvane " QUORVANE_VERSION ")");
    }
    // Both sides fall back to pretooluse, so a command without --format is right for a client that
    // names no format and wrong for one that does.
    const std::string format = option_value(words, "--format").value_or("pretooluse");
    const std::string wanted = client.format.empty() ? "pretooluse" : std::string(client.format);
    if (format != wanted)
        report.fail(name, "hook answers in --format " + format + ", " + name + " needs " + wanted, fix_setup);
    // A missing option becomes an empty string, which the tests below treat like any value they do
    // not know.
    const std::string ask_as = option_value(words, "--ask-as").value_or("");
    if (client.format == "gemini") {
        if (ask_as == "deny")
            report.ok(name, "an ask is answered with a deny telling the agent to get the person's approval "
                            "(--ask-as deny): headless runs (gemini -p) never wait");
        else
            report.note(name, "an ask shows Gemini's confirmation: a headless run (gemini -p) waits for an answer "
                              "nobody gives; for such runs set up with " + fix_setup + " --headless");
    }
    // Any setting other than deny or defer, a missing one included, gets the third text. All three
    // are notes, so none of them affects the exit status.
    if (client.format == "codex")
        report.note(name, ask_as == "deny"    ? "every ask is a deny telling the agent to get the person's approval"
                          : ask_as == "defer" ? "every ask is left to Codex's own approval and sandbox"
                                              : "a risky ask is a deny with its reason; what quorvane does not "
                                                "understand is left to Codex's own approval and sandbox");

    const auto timeout = hook.entry.find(std::string(client.timeout_key));
    // Leaving the timeout out is allowed, but a value of another type, such as the string "30", is
    // a failure.
    if (timeout == hook.entry.end()) {
        report.note(name, "no timeout set: the client's default applies");
    } else if (!timeout->is_number()) {
        report.fail(name, "timeout is not a number", fix_setup);
    } else {
        // Compared in the client's own unit without conversion, and both limits are included: with
        // a range of 5 to 60, the values 5 and 60 pass and 4.5 fails. Reading a double keeps such
        // fractions from being cut off.
        const double value = timeout->get<double>();
        if (value < client.timeout_sane_min || value > client.timeout_sane_max)
            report.fail(name,
                        "timeout " + timeout->dump() + " is out of " + std::to_string(client.timeout_sane_min) + "-" +
                            std::to_string(client.timeout_sane_max) + " (" + std::string(client.timeout_unit) + ")",
                        fix_setup + " (writes " + std::to_string(client.timeout) + ")");
        else
            report.ok(name, "timeout " + timeout->dump() + " " + std::string(client.timeout_unit));
    }

    const auto log = option_value(words, "--log");
    const char* environment_log = std::getenv("QUORVANE_LOG");
    // QUORVANE_LOG only changes the wording of the note. It does not stand in for the option,
    // because the agent's environment may differ from this one.
    if (!log) {
        report.note(name, "no audit log in the hook command" +
                              std::string(environment_log != nullptr && *environment_log != '\0'
                                              ? " (QUORVANE_LOG is set here; the agent may not pass it)"
                                              : "") +
                              ": quorvane rules suggest reads one");
        return;
    }
    struct stat info {};
    const std::size_t slash = log->rfind('/');
    // The directory that would hold the log: "/var/log/q.log" gives "/var/log", "/q.log" gives "/"
    // and a bare "q.log" gives ".".
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : log->substr(0, slash);
    // An existing log must itself be writable. For one that does not exist yet, the directory must
    // be, since the file has to be created there.
    if (::stat(log->c_str(), &info) == 0 ? ::access(log->c_str(), W_OK) == 0 : ::access(directory.c_str(), W_OK) == 0)
        report.ok(name, "audit log " + *log + " can be written");
    else
        report.fail(name, "audit log " + *log + " cannot be written (" + std::strerror(errno) + ")",
                    "mkdir -p " + shell_quote(directory) + " and make it writable, or " + fix_setup);
}

// A client that loads code: quorvane's file of the user or of the project,
// and the hook command it holds.
void check_plugin(Report& report, const ClientShape& client, const std::string& project, bool asked) {
    const std::string name(client.name);
    bool any = false;
    // The empty scope stands for the user's file and comes first, then the project's. Both are
    // checked, so a client can get two sets of lines.
    for (const std::optional<std::string>& scope : {std::optional<std::string>(), std::optional<std::string>(project)}) {
        const std::string file = settings_file(client, scope);
        std::ifstream in(file, std::ios::binary);
        // A file that cannot be opened counts as absent.
        if (!in) continue;
        any = true;
        std::ostringstream bytes;
        bytes << in.rdbuf();
        const std::optional<std::string> command = plugin_hook_command(bytes.str());
        if (!command) {
            report.fail(name, file + " was not written by quorvane setup: nothing in it runs quorvane",
                        setup_command(client, scope) + " (after moving that file away)");
            // Goes on to the other scope, so a foreign file in one does not hide quorvane's file
            // in the other.
            continue;
        }
        report.ok(name, "quorvane's " + std::string(client.events[0]) + " handler in " + file);
        if (client.executable && ::access(file.c_str(), X_OK) != 0)
            report.fail(name, file + " is not executable: " + name + " runs only an executable hook file",
                        "chmod +x " + shell_quote(file) + ", or " + setup_command(client, scope));
        // Gives the command the shape of a settings entry so that check_hook_command can read it.
        // This holds only while Plugin clients use "command" as their command key. The timeout is
        // the client's own figure, not something read from the file.
        nlohmann::ordered_json entry;
        entry["command"] = *command;
        entry["timeout"] = client.timeout;
        check_hook_command(report, client, FoundHook{file, entry}, scope);
    }
    // A missing file is a failure only when the client was asked for by name; otherwise the client
    // is taken as not set up and no line is written.
    if (!any && asked)
        report.fail(name, "no quorvane file (" + settings_file(client, std::nullopt) + ")", "quorvane setup " + name);
}

// Works in two passes: first each existing settings file is checked by itself, then each event is
// looked up across the files that parse. A broken file therefore gets its own failure and does not
// stop the search in the others.
void check_client(Report& report, const ClientShape& client, const std::string& project, bool asked) {
    if (client.layout == HookLayout::Plugin) return check_plugin(report, client, project, asked);
    const std::string name(client.name);
    struct Candidate {
        std::string file;
        std::optional<std::string> project;
    };
    // The order matters, because the search below stops at the first file with a hook: the user's
    // settings, then the project's shared file, then its local one.
    std::vector<Candidate> candidates{{settings_file(client, std::nullopt), std::nullopt}};
    if (!client.project_directory.empty()) {
        candidates.push_back({settings_file(client, project), project});
        if (!client.local_file_name.empty()) {
            const std::string shared = settings_file(client, project);
            // Swaps the file name at the end of the shared path for the local one:
            // /p/.x/settings.json with the local name settings.local.json gives
            // /p/.x/settings.local.json. This depends on the shared path ending in the client's
            // file name.
            candidates.push_back(
                {shared.substr(0, shared.size() - client.file_name.size()) + std::string(client.local_file_name),
                 project});
        }
    }

    std::vector<std::pair<Candidate, SettingsText>> present;
    for (const Candidate& candidate : candidates) {
        SettingsText settings = read_settings(candidate.file);
        // Keeps files that exist but do not parse, so that the loop below can report them.
        if (settings.exists) present.emplace_back(candidate, std::move(settings));
    }
    if (present.empty()) {
        if (asked)
            report.fail(name, "no settings file (" + candidates.front().file + ")",
                        "quorvane setup " + name + " [--project DIR]");
        // Leaving without a line is what tells run_doctor that this client is not set up, so no
        // message may be added here.
        return;
    }
    for (const auto& [candidate, settings] : present) {
        if (settings.error.empty()) report.ok(name, candidate.file + " parses");
        else report.fail(name, settings.error, "mend the file; quorvane setup leaves such a file alone");
        // The content of a file with an error is not looked at, as there may be no usable JSON in
        // it.
        if (client.disable_key.empty() || !settings.error.empty()) continue;
        const auto off = settings.json.find(std::string(client.disable_key));
        // Only a real true counts: false, or the string "true", is not reported.
        if (off != settings.json.end() && off->is_boolean() && off->get<bool>())
            report.fail(name, "\"" + std::string(client.disable_key) + "\": true in " + candidate.file + ": " + name +
                                  " runs no hook at all, quorvane's included",
                        "take \"" + std::string(client.disable_key) + "\" out of " + candidate.file);
    }
    for (const std::string_view event : client.events) {
        // The client's event list can have empty slots, which are skipped.
        if (event.empty()) continue;
        std::optional<FoundHook> found;
        std::optional<std::string> found_project;
        for (const auto& [candidate, settings] : present) {
            if (!settings.error.empty()) continue;
            // The assignment inside the condition is intended: found is empty after the loop
            // exactly when no file had the hook. found_project stays unset for a hook from the
            // user's settings, which later skips the folder trust checks.
            if ((found = find_hook(settings, candidate.file, client, event))) {
                found_project = candidate.project;
                break;
            }
        }
        if (!found) {
            report.fail(name,
                        "no quorvane hook for " + std::string(event) + " (matcher " + std::string(client.matcher) + ")",
                        "quorvane setup " + name + " [--project DIR]");
            continue;
        }
        report.ok(name, "quorvane hook for " + std::string(event) + " in " + found->file);
        // Copilot's folder trust and Codex's review of the hook, for each event.
        const auto check_trust_and_review = [&] {
            // Folder trust matters only for hooks that come from the project, so one found in the
            // user's settings is not tested for it.
            if (client.name == "copilot" && found_project) {
                const TrustState trust = copilot_folder_trust(*found_project);
                if (trust.trust == Trust::Trusted) report.ok(name, *found_project + " is trusted (" + trust.detail + ")");
                else
                    report.fail(name, "Copilot skips the repository's hooks without a word in a folder nobody trusted: " +
                                          trust.detail,
                                "start copilot in " + *found_project + " and trust the folder when asked");
            }
            if (client.name == "codex") check_codex_review(report, client, *found, event);
        };
        // The first event's command stands for the others, so the program, format, timeout and log
        // are checked once; trust and review are still checked for each event found.
        if (event != client.events[0]) {
            check_trust_and_review();
            continue;  // one command check per client
        }
        check_hook_command(report, client, *found, found_project);
        // Placed after the command check, so Gemini's trust is reported once, for the first event,
        // and not per event like Copilot's.
        if (client.name == "gemini" && found_project) {
            const TrustState trust = gemini_folder_trust(*found_project);
            if (trust.trust == Trust::Trusted) report.ok(name, *found_project + " is trusted (" + trust.detail + ")");
            else
                report.fail(name, "Gemini ignores the project's hooks: " + trust.detail,
                            "start gemini in " + *found_project + " and trust the folder, or add \"" + *found_project +
                                "\": \"TRUST_FOLDER\" to " + trust.file);
        }
        check_trust_and_review();
    }
}

void check_rules(Report& report, const std::string& project) {
    char* buffer = nullptr;
    std::size_t size = 0;
    // Collects in memory the messages written while the rules load, so that they can be sorted
    // into the report. If the stream cannot be made, the text stays empty and no warnings are
    // listed.
    std::FILE* messages = ::open_memstream(&buffer, &size);
    AnalysisContext context;
    // Cwd and root are both the project, so the rules checked are those for a command run at its
    // top.
    context.cwd = project;
    context.project_root = project;
    const std::string home = home_directory();
    // An empty home directory is passed as a null pointer, not as an empty path.
    const DecisionRules rules = load_decision_rules(&context, home.empty() ? nullptr : home.c_str(), messages);
    // The buffer and its size are dependable only after a flush or close, so the stream is closed
    // before they are read. The buffer then belongs to this function, which copies it and frees
    // it.
    if (messages != nullptr) std::fclose(messages);
    const std::string text = buffer != nullptr ? std::string(buffer, size) : std::string();
    std::free(buffer);
    if (rules.policy.broken_files.empty()) {
        report.ok("rules", "the rules files parse (" + home + "/.config/quorvane/rules.toml, " + project +
                               "/.quorvane.toml)");
    } else {
        for (const std::string& file : rules.policy.broken_files)
            report.fail("rules", file + " cannot be used: nothing is allowed until it is mended",
                        "quorvane decide --cwd " + shell_quote(project) + " ls shows the error");
    }
    // A note and not a failure: rules waiting for trust leave the exit status as it is.
    if (rules.policy.untrusted_allows > 0)
        report.note("rules", std::to_string(rules.policy.untrusted_allows) + " allow rules of " + project +
                                 "/.quorvane.toml do not apply until the project is trusted: quorvane trust " +
                                 shell_quote(project));
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        // Only lines containing "warning" are passed on; files that could not be used are already
        // reported from broken_files above.
        if (line.find("warning") != std::string_view::npos) report.note("rules", std::string(line));
        // Ends the loop when the last line has no newline. When it has one, the text left over is
        // empty and the loop condition ends it.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
}

}  // namespace

int run_doctor(int argc, char** argv) {
    // Null means that all clients are checked; a repeated --client keeps the last one named.
    const ClientShape* only = nullptr;
    std::optional<std::string> project;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        std::string value;
        // Answered at once, so arguments after it are not looked at, while a bad one before it has
        // already ended the run.
        if (arg == "--help" || arg == "-h") return write_stdout(kDoctorHelp) ? kDoctorHealthy : kDoctorFailed;
        if (take_option_value("--client", i, argc, argv, value)) {
            only = find_client(value);
            if (only == nullptr) {
                std::fprintf(stderr, "quorvane doctor: unknown client '%s' (%s)\n",
                             printable_message(value, 40).c_str(), client_names().c_str());
                return kDoctorUsage;
            }
        } else if (take_option_value("--project", i, argc, argv, value)) {
            project = absolute_directory(value);
        } else {
            std::fprintf(stderr, "quorvane doctor: unknown argument '%s' (see quorvane doctor --help)\n",
                         printable_message(arg, 60).c_str());
            return kDoctorUsage;
        }
    }
    if (!project) {
        const std::string cwd = absolute_directory(".");
        // When no project root is found above the current directory, the current directory itself
        // serves as the project.
        project = find_project_root(std::nullopt, cwd).value_or(cwd);
    }
    Report report;
    const std::size_t before = report.text().size();
    // Clients are compared by address, so find_client must return a pointer into this same table.
    for (const ClientShape& client : kClientShapes)
        if (only == nullptr || only == &client) check_client(report, client, *project, only != nullptr);
    // An unchanged report means that no client wrote a line, so none is set up here. This cannot
    // happen with --client, because check_client then reports a failure for missing files.
    if (report.text().size() == before)
        report.fail("doctor", "no agent client settings found here (user settings, or project " + *project + ")",
                    "quorvane setup " + client_names() + " [--project DIR]");
    // Must come after the size comparison: it adds at least one line itself, which would hide the
    // case of no client found.
    check_rules(report, *project);
    // A report that could not be written counts as failed, even if all its checks passed.
    if (!write_stdout(report.text())) return kDoctorFailed;
    return report.failed() ? kDoctorFailed : kDoctorHealthy;
}

}  // namespace quorvane::cli
