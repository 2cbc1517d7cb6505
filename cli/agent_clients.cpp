// The agent clients' settings: where they are, the hook command, reading a
// settings file without losing anything of it.
#include "agent_clients.hpp"

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "cli.hpp"

namespace quorvane::cli {

// The pointer refers to a row of the constexpr table, so it stays valid for the whole run and must
// not be freed. The match is exact and case-sensitive, and a name without a row gives null, which
// callers must check when the name comes from a person.
const ClientShape* find_client(std::string_view name) noexcept {
    for (const ClientShape& client : kClientShapes)
        if (client.name == name) return &client;
    return nullptr;
}

std::string client_names() {
    std::string names;
    constexpr std::size_t count = std::size(kClientShapes);
    for (std::size_t i = 0; i < count; ++i) {
        // The last name is joined with " or " and the earlier ones with ", ", so a new row in the
        // table needs no change here.
        if (i > 0) names.append(i + 1 == count ? " or " : ", ");
        names.append(kClientShapes[i].name);
    }
    return names;
}

std::string home_directory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    return {};
}

std::string user_settings_directory(const ClientShape& client) {
    if (!client.home_variable.empty()) {
        // getenv needs a terminated string, which a string_view does not promise, hence the copy.
        // The value stands for the whole directory: CODEX_HOME=/srv/codex gives /srv/codex, with
        // no .codex added. A relative value is ignored, like an unset one.
        const char* value = std::getenv(std::string(client.home_variable).c_str());
        if (value != nullptr && value[0] == '/') return value;
    }
    return home_directory() + "/" + std::string(client.user_directory);
}

std::string settings_file(const ClientShape& client, const std::optional<std::string>& project) {
    if (project) {
        std::string base = *project;
        // With client claude, "/work/app" and "/work/app/" both give
        // /work/app/.claude/settings.json, and "/" gives /.claude/settings.json. The client must
        // have a project directory, as nothing here checks for an empty one.
        if (base.size() > 1 && base.back() == '/') base.pop_back();
        if (base != "/") base.push_back('/');
        return base + std::string(client.project_directory) + "/" + std::string(client.file_name);
    }
    return user_settings_directory(client) + "/" + std::string(client.file_name);
}

std::string default_audit_log() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') return std::string(state) + "/quorvane/audit.jsonl";
    return home_directory() + "/.local/state/quorvane/audit.jsonl";
}

std::string running_executable() {
    char buffer[PATH_MAX + 1];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0) throw std::runtime_error(std::string("cannot find the running quorvane: ") + std::strerror(errno));
    std::string resolved(buffer, static_cast<std::size_t>(length));
    // The name execve was given (a shell's PATH search hands over the full
    // name it found), kept when it still names the running file.
    const auto* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (started == nullptr || *started == '\0') return resolved;
    // A relative start name is completed with the current directory, so this holds only while the
    // process has not changed directory since it started.
    std::string named = absolute_directory(started);
    struct stat by_name {};
    struct stat running {};
    // stat follows symbolic links, so a link and its target show the same device and inode and the
    // link's name is kept. If either stat fails or the files differ, the resolved path is used.
    if (::stat(named.c_str(), &by_name) != 0 || ::stat(resolved.c_str(), &running) != 0 ||
        by_name.st_dev != running.st_dev || by_name.st_ino != running.st_ino)
        return resolved;
    return named;
}

std::string shell_quote(std::string_view word) {
    // An empty word is not plain: left unquoted it would vanish from the command line, so it
    // becomes ''. Any byte outside this list, such as a space or ~, also causes quoting.
    const bool plain = !word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789_./-+:@%,=") == std::string_view::npos;
    if (plain) return std::string(word);
    std::string quoted = "'";
    for (const char c : word) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        if (c == '\'') quoted.append("'\\''");
        else quoted.push_back(c);
    }
    quoted.push_back('\'');
    return quoted;
}

std::optional<std::vector<std::string>> shell_words(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word being empty, so that '' still yields an empty word. Quoted and bare
    // pieces that touch build up one word: a'b c'd gives "ab cd".
    bool in_word = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // begins.
            word.clear();
            in_word = false;
        } else if (c == '\'') {
            const std::size_t end = line.find('\'', i + 1);
            if (end == std::string_view::npos) return std::nullopt;
            word.append(line.substr(i + 1, end - i - 1));
            // Leaves i on the closing quote; the loop's own step then moves past it.
            i = end;
            in_word = true;
        } else if (c == '"') {
            std::size_t j = i + 1;
            for (; j < line.size() && line[j] != '"'; ++j) {
                if (line[j] == '$' || line[j] == '`') return std::nullopt;
                // Within double quotes a backslash escapes only these four characters and is
                // otherwise kept as text. Stepping onto the escaped character here also takes it
                // past the refusal above, so \$ is read as a plain dollar sign while a bare $ ends
                // the reading.
                if (line[j] == '\\' && j + 1 < line.size() && std::strchr("\"\\$`", line[j + 1]) != nullptr) ++j;
                word.push_back(line[j]);
            }
            if (j >= line.size()) return std::nullopt;
            i = j;
            in_word = true;
        } else if (c == '\\') {
            if (i + 1 >= line.size()) return std::nullopt;
            word.push_back(line[++i]);
            in_word = true;
        } else if (std::strchr("$`|;&<>()\n*?[#~{}", c) != nullptr) {
            return std::nullopt;
        } else {
            word.push_back(c);
            in_word = true;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

std::string hook_command(const ClientShape& client, std::string_view executable, const std::string* log,
                         std::string_view ask_as, bool observe) {
    // Only the executable and the log path are quoted; the format and ask_as go in as they are and
    // must be plain words. For codex with /usr/bin/quorvane, no log and no ask_as, the result is:
    // /usr/bin/quorvane hook --format codex || exit 2
    std::string command = shell_quote(executable) + " hook";
    if (!client.format.empty()) command += " --format " + std::string(client.format);
    if (!ask_as.empty()) command += " --ask-as " + std::string(ask_as);
    if (observe) command += " --observe";
    if (log != nullptr) command += " --log " + shell_quote(*log);
    if (!observe) command += kFailClosedTail;
    return command;
}

std::optional<HookCommandWords> hook_command_words(std::string_view command) {
    HookCommandWords read;
    while (!command.empty() && (command.back() == ' ' || command.back() == '\t')) command.remove_suffix(1);
    // The tail has to come off before the split, because shell_words refuses any unquoted |. Only
    // this exact spelling counts: "||exit 2" leaves the bars in place and the whole command is
    // then refused.
    if (command.ends_with(kFailClosedTail)) {
        command.remove_suffix(kFailClosedTail.size());
        read.fails_closed = true;
    }
    auto words = shell_words(command);
    // An empty command is refused too, so a returned value holds at least one word and callers may
    // use front().
    if (!words || words->empty()) return std::nullopt;
    read.words = std::move(*words);
    return read;
}

bool is_quorvane_hook(std::string_view command) {
    const auto read = hook_command_words(command);
    if (!read || read->words.size() < 2 || read->words[1] != "hook") return false;
    const std::string& program = read->words.front();
    const std::size_t slash = program.rfind('/');
    return (slash == std::string::npos ? program : program.substr(slash + 1)) == "quorvane";
}

SettingsText read_settings(const std::string& path) {
    SettingsText read;
    // An absent or blank file thus yields an empty object that can be filled in. The ordered type
    // keeps the keys in the file's order when it is written back.
    read.json = nlohmann::ordered_json::object();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Only a missing file counts as absent. Any other failure, such as denied permission, is
        // an error on an existing file, so that it is not taken for one that may be created.
        if (errno == ENOENT) return read;
        read.exists = true;
        read.error = "cannot read " + path + ": " + std::strerror(errno);
        return read;
    }
    read.exists = true;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        read.error = "cannot read " + path;
        return read;
    }
    read.text = bytes.str();
    if (read.text.find_first_not_of(" \t\r\n") == std::string::npos) return read;
    try {
        read.json = nlohmann::ordered_json::parse(read.text);
    } catch (const nlohmann::json::exception& error) {
        std::string_view what = error.what();
        // The library's messages start with a bracketed identifier, which is cut off here.
        if (const auto bracket = what.find("] "); bracket != std::string_view::npos) what.remove_prefix(bracket + 2);
        bool with_comments = false;
        try {
            // Parses again with comments ignored, only to choose the message: success means that
            // comments were the sole obstacle. The result is not kept, and json remains the empty
            // object.
            const auto stripped = nlohmann::ordered_json::parse(read.text, nullptr, true, true);
            with_comments = !stripped.is_discarded();
        } catch (const nlohmann::json::exception&) {
        }
        read.error = with_comments ? path + " holds comments, which rewriting it would lose; it is left as it is"
                                   : path + " is not valid JSON (" + printable_message(what) + "); it is left as it is";
        return read;
    }
    // Here json holds the parsed non-object, so callers must look at error before using it.
    if (!read.json.is_object()) read.error = path + " does not hold a JSON object; it is left as it is";
    return read;
}

TrustState gemini_folder_trust(const std::string& folder) {
    TrustState state;
    state.file = home_directory() + "/.gemini/trustedFolders.json";
    const SettingsText trusted = read_settings(state.file);
    // An unreadable trust file leaves the state Unknown, whereas an absent one reads as an empty
    // object and ends as NotTrusted.
    if (!trusted.error.empty()) {
        state.detail = trusted.error;
        return state;
    }
    std::size_t best_length = 0;
    std::string best_value;
    std::string best_path;
    for (const auto& [key, value] : trusted.json.items()) {
        if (!value.is_string()) continue;
        const std::string& trust = value.get_ref<const std::string&>();
        std::string path = key;
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        if (trust == "TRUST_PARENT") {
            const std::size_t slash = path.rfind('/');
            // The entry counts for the parent of its path: /work/app becomes /work, and /work
            // becomes /.
            path = slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
        }
        // The slash check makes the prefix end at a whole path component: /work/app holds
        // /work/app/src but not /work/application.
        const bool holds = folder == path || path == "/" ||
                           (folder.size() > path.size() && folder.starts_with(path) && folder[path.size()] == '/');
        // The longest path wins, measured after the parent step. For /work/app/src, an entry
        // /work/app set to DO_NOT_TRUST (9 characters) overrides /work set to TRUST_FOLDER (5). At
        // equal length the later entry wins.
        if (holds && (best_path.empty() || path.size() >= best_length)) {
            best_length = path.size();
            best_value = trust;
            best_path = key;
        }
    }
    if (best_path.empty()) {
        state.trust = Trust::NotTrusted;
        state.detail = trusted.exists ? "no entry of " + state.file + " holds " + folder : state.file + " does not exist";
    } else if (best_value == "TRUST_FOLDER" || best_value == "TRUST_PARENT") {
        state.trust = Trust::Trusted;
        state.detail = "trusted through \"" + best_path + "\": " + best_value;
    } else {
        state.trust = Trust::NotTrusted;
        state.detail = "\"" + best_path + "\" is " + best_value + " in " + state.file;
    }
    return state;
}

TrustState copilot_folder_trust(const std::string& folder) {
    TrustState state;
    state.file = user_settings_directory(*find_client("copilot")) + "/config.json";
    std::ifstream in(state.file, std::ios::binary);
    if (!in) {
        state.trust = Trust::NotTrusted;
        state.detail = state.file + " does not exist";
        return state;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The last two arguments turn exceptions off, so bad JSON comes back as a discarded value, and
    // let comments through.
    const auto config = nlohmann::json::parse(bytes.str(), nullptr, false, true);
    if (config.is_discarded() || !config.is_object()) {
        state.detail = state.file + " cannot be read as JSON";
        return state;
    }
    std::string trimmed = folder;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    const auto folders = config.find("trustedFolders");
    if (folders != config.end() && folders->is_array())
        for (const auto& entry : *folders) {
            if (!entry.is_string()) continue;
            std::string path = entry.get<std::string>();
            while (path.size() > 1 && path.back() == '/') path.pop_back();
            // Only the folder itself counts, unlike Gemini's rule: a listed parent does not make
            // it trusted. Trailing slashes were removed from both sides first.
            if (path == trimmed) {
                state.trust = Trust::Trusted;
                state.detail = "listed in \"trustedFolders\" of " + state.file;
                return state;
            }
        }
    state.trust = Trust::NotTrusted;
    state.detail = "\"trustedFolders\" of " + state.file + " does not list " + trimmed;
    return state;
}

std::string sample_event(const ClientShape& client, std::string_view command, std::string_view cwd) {
    nlohmann::ordered_json event;
    // Cursor's event carries the command at the top level, with no tool name or tool_input. In
    // either form the text must be valid UTF-8, since dump throws otherwise.
    if (client.format == "cursor") {
        event["hook_event_name"] = client.events[0];
        event["command"] = command;
        event["cwd"] = cwd;
        return event.dump();
    }
    // The code setup writes for a plugin client sends Claude's event.
    const bool plugin = client.layout == HookLayout::Plugin;
    event["hook_event_name"] = plugin ? std::string_view("PreToolUse") : client.events[0];
    event["tool_name"] = plugin ? std::string_view("Bash") : client.matcher;
    event["tool_input"] = {{"command", command}};
    event["cwd"] = cwd;
    return event.dump();
}

std::string absolute_directory(const std::string& directory) {
    if (!directory.empty() && directory.front() == '/') return directory;
    char buffer[PATH_MAX + 1];
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        throw std::runtime_error(std::string("cannot find the current directory: ") + std::strerror(errno));
    std::string base = buffer;
    if (directory.empty() || directory == ".") return base;
    std::string_view rest = directory;
    if (rest.starts_with("./")) rest.remove_prefix(2);
    // Joins without resolving "..": from /work, "./tools" gives /work/tools and "../x" gives
    // /work/../x. The test for "/" avoids a double slash at the root.
    return (base == "/" ? base : base + "/") + std::string(rest);
}

}  // namespace quorvane::cli
