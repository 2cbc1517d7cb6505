// quorvane setup --import-rules: the allow rules for shell commands an agent
// client's settings already hold, offered as the user's quorvane rules.
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "agent_clients.hpp"
#include "cli.hpp"
#include "quorvane/project_rules.hpp"

namespace quorvane::cli {
namespace {

// Carries shell rules from a client's settings file over to the user's rules file. Each candidate
// is translated by the project rules parser, then tested by refused_allow_pattern, and only what
// passes both is collected; the rest is reported with a reason. The summary is printed before the
// rules file is touched, and a dry run prints the lines instead of adding them.
std::string toml_string(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

// The strings of a JSON array at the path of keys, or none.
std::vector<std::string> strings_at(const nlohmann::json& json, std::initializer_list<const char*> keys) {
    const nlohmann::json* at = &json;
    for (const char* key : keys) {
        // A missing key or a value that is not an object ends the walk with an empty list, so
        // settings of another shape simply contribute nothing.
        if (!at->is_object() || !at->contains(key)) return {};
        at = &(*at)[key];
    }
    std::vector<std::string> out;
    if (at->is_array())
        for (const nlohmann::json& element : *at)
            if (element.is_string()) out.push_back(element.get<std::string>());
    return out;
}

}  // namespace

int import_client_rules(const ClientShape& client, bool dry_run) {
    if (client.name == "codex") {
        std::puts("quorvane setup --import-rules: codex keeps its rules in .rules files of prefix_rule calls, which "
                  "are not read; write them with quorvane rules allow");
        return 0;
    }
    const std::string path = settings_file(client, std::nullopt);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::printf("quorvane setup --import-rules: %s holds no rules\n", path.c_str());
        return 0;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The last two arguments turn off exceptions and accept comments. Text that still does not
    // parse gives a discarded value, in which strings_at finds no rules.
    const nlohmann::json settings = nlohmann::json::parse(bytes.str(), nullptr, false, true);
    // Claude: permissions.allow; Gemini: tools.allowed (and the older coreTools).
    std::vector<std::string> written = strings_at(settings, {"permissions", "allow"});
    for (const std::string& rule : strings_at(settings, {"tools", "allowed"})) written.push_back(rule);
    for (const std::string& rule : strings_at(settings, {"coreTools"})) written.push_back(rule);

    std::string report;
    std::vector<std::string> taken;
    std::string lines;
    for (const std::string& rule : written) {
        const bool shell = rule.starts_with("Bash(") || rule.starts_with("run_shell_command(") ||
                           rule.starts_with("ShellTool(");
        if (!shell) continue;  // another tool's rule
        std::vector<RulesWarning> warnings;
        // Wraps the one rule in a small rules file of its own, for example allow = ["Bash(npm
        // test)"], so that a warning or failure can be tied to exactly that rule.
        const auto read = parse_project_rules("allow = [" + toml_string(rule) + "]\n", &warnings);
        // One warning is enough to refuse the rule, even if a pattern came out of it.
        if (!read || read->allow.size() != 1 || !warnings.empty()) {
            report += "  not taken: " + rule + ": " +
                      (warnings.empty() ? std::string("cannot be read") : warnings.front().message) + "\n";
            continue;
        }
        const std::string& pattern = read->allow.front().pattern;
        // Judges the translated pattern, not the client's wording, because the pattern is what
        // would be stored. It turns down publishing and system-wide installs, and patterns that
        // would newly allow a listed dangerous command.
        if (const std::optional<std::string> why = refused_allow_pattern(pattern)) {
            report += "  not taken: " + rule + " (" + pattern + "): " + *why + "\n";
            continue;
        }
        taken.push_back(pattern);
        lines += "  " + toml_string(pattern) + ",  # from " + printable_message(path, 120) + ": " + rule + "\n";
    }
    std::string out = "quorvane setup --import-rules: " + std::to_string(taken.size()) + " of the shell rules of " +
                      path + " taken\n" + report;
    if (!write_stdout(out)) return 1;
    // Finding nothing to take counts as success and leaves the rules file alone.
    if (taken.empty()) return 0;
    const std::string home = home_directory();
    if (home.empty()) return 1;
    if (dry_run) return write_stdout("allow = [\n" + lines + "]\n") ? 0 : 1;
    return add_to_rules_file(home + "/.config/quorvane/rules.toml", "allow", taken, lines, "quorvane setup") ? 0 : 1;
}

}  // namespace quorvane::cli
