// Writing the rules files for people: quorvane trust [DIR] and quorvane rules
// allow PATTERN, and the list entries rules suggest --write adds.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>

#include "agent_clients.hpp"
#include "cli.hpp"
#include "quorvane/policy.hpp"
#include "quorvane/project_rules.hpp"

namespace quorvane::cli {
namespace {

namespace fs = std::filesystem;

// A JSON string literal serves as a TOML basic string here: quotes and backslashes in the text
// come out escaped, so a"b is written as "a\"b" and cannot end the string early.
std::string toml_string(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

// The entries of a list of a parsed rules file, as strings.
std::vector<std::string> list_values(const ProjectRules& rules, std::string_view key) {
    // Any key other than trusted_projects selects the allow list, of which only the patterns are
    // returned.
    std::vector<std::string> values;
    if (key == "trusted_projects") return rules.trusted_projects;
    for (const AllowRule& rule : rules.allow) values.push_back(rule.pattern);
    return values;
}

// The file a path names, through symbolic links: the link stays a link and
// its file is written.
std::string written_through(const std::string& path) {
    // weakly_canonical resolves the part of the path that exists and keeps the rest, so a rules
    // file that has not been created yet still gets a usable path. If resolving fails, the path is
    // used as given.
    std::error_code error;
    const fs::path target = fs::weakly_canonical(fs::path(path), error);
    return error ? path : target.string();
}

// The working directory of the process.
std::optional<std::string> working_directory() {
    // With an error_code, a working directory that has been removed gives an empty result instead
    // of an exception.
    std::error_code error;
    const fs::path path = fs::current_path(error);
    if (error) return std::nullopt;
    return path.string();
}

std::optional<std::string> home_of_user() {
    return user_home_directory(std::getenv("HOME"));
}

}  // namespace

// Edits the text rather than writing the parsed rules back, so comments and layout survive. It
// builds several candidate texts by simple scanning and returns the first that fits() proves right
// by parsing it. The caller must pass the same entries twice: as plain strings in values, and in
// lines as finished TOML lines, each with its comma and newline. Empty when the old text does not
// parse or no candidate fits.
std::optional<std::string> with_list_entries(const std::string& old_text, std::string_view key,
                                             const std::vector<std::string>& values, std::string_view lines,
                                             std::string_view who) {
    // Empty text, as for a file still to be created, counts as default rules without asking the
    // parser.
    const auto old_rules = old_text.empty() ? std::optional<ProjectRules>(ProjectRules{}) : parse_project_rules(old_text);
    if (!old_rules) return std::nullopt;
    const std::vector<std::string> old_values = list_values(*old_rules, key);
    // Accepts a candidate only if the list reads as the old values followed by the new ones, in
    // that order, and nothing else in the rules differs. The scanning below may guess wrongly
    // because of this check; loosening it would let a misplaced insertion reach the user's file.
    const auto fits = [&](const std::string& text) {
        auto parsed = parse_project_rules(text);
        if (!parsed) return false;
        std::vector<std::string> expected = old_values;
        expected.insert(expected.end(), values.begin(), values.end());
        if (list_values(*parsed, key) != expected) return false;
        // Take the added entries out again, so that the comparison below covers all the other
        // fields. Cutting allow to its old size is enough, since the new rules were just shown to
        // be at its end.
        if (key == "trusted_projects") parsed->trusted_projects = old_rules->trusted_projects;
        else parsed->allow.resize(old_rules->allow.size());
        return *parsed == *old_rules;
    };
    std::vector<std::string> attempts;
    // Inside the list: the line that opens it, then its closing bracket (the
    // first "]" at the start of a line, or the last one of the opening line
    // for a list on one line).
    std::size_t line_start = 0;
    // The match is on text alone: a longer key with the same beginning, or a similar line inside
    // another value, also yields candidates, which are left to fits().
    while (line_start < old_text.size()) {
        // find gives npos, the largest size_t, on a last line without a newline; min turns that
        // into the end of the text.
        const std::size_t line_end = std::min(old_text.find('\n', line_start), old_text.size());
        const std::string_view line(old_text.data() + line_start, line_end - line_start);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos && line.substr(first).starts_with(key) &&
            line.find('[') != std::string_view::npos) {
            std::size_t close = std::string::npos;
            const std::size_t one_line = line.rfind(']');
            if (one_line != std::string_view::npos && one_line > line.find('[')) close = line_start + one_line;
            // Runs only if the opening line did not close the list, and stops at the first later
            // line whose first non-blank character is a closing bracket.
            for (std::size_t at = line_end + 1; close == std::string::npos && at < old_text.size();) {
                const std::size_t end = std::min(old_text.find('\n', at), old_text.size());
                const std::string_view candidate(old_text.data() + at, end - at);
                const std::size_t bracket = candidate.find_first_not_of(" \t");
                if (bracket != std::string_view::npos && candidate[bracket] == ']') close = at + bracket;
                at = end + 1;
            }
            if (close != std::string::npos) {
                const std::string before = old_text.substr(0, close);
                const std::string after = old_text.substr(close);
                // True when only blanks stand between the last newline and the bracket. The new
                // lines then go above the bracket's line, and its indentation moves into tail with
                // it.
                const bool line_of_its_own = before.empty() || before.back() == '\n' ||
                                             before.find_last_not_of(" \t") == before.rfind('\n');
                const std::string head = line_of_its_own ? before.substr(0, before.rfind('\n') + 1) : before;
                const std::string tail = line_of_its_own ? before.substr(before.rfind('\n') + 1) + after : after;
                // For a bracket on its own line, this assumes that the last entry already ends in
                // a comma. On one line, allow = ["a"] becomes allow = ["a", then the new lines,
                // then the bracket.
                attempts.push_back(head + (line_of_its_own ? "" : ",\n") + std::string(lines) + tail);
                // The same place for a last entry without a comma: the newline ending head is
                // dropped and put back after a comma, so a line "a" becomes "a", before the new
                // lines.
                attempts.push_back(head.substr(0, head.size() - (line_of_its_own ? 1 : 0)) + ",\n" +
                                   std::string(lines) + tail);
            }
        }
        line_start = line_end + 1;
    }
    // A new list after the leading comments.
    std::size_t body = 0;
    // The new list has to stand before the first table header, because in TOML a key after a
    // header belongs to that table. So it goes right after the opening comments and blank lines,
    // with body as the offset of the first line that is neither.
    while (body < old_text.size() && (old_text[body] == '#' || old_text[body] == '\n')) {
        const std::size_t end = old_text.find('\n', body);
        body = end == std::string::npos ? old_text.size() : end + 1;
    }
    std::string head = old_text.substr(0, body);
    while (head.ends_with("\n\n")) head.pop_back();
    // A file that ends in a comment without a newline would otherwise run into the text added
    // next.
    if (!head.empty() && head.back() != '\n') head.push_back('\n');
    const std::string added = "# Added by " + std::string(who) + ".\n" + std::string(key) + " = [\n" +
                              std::string(lines) + "]\n";
    // Blank lines set the new list off from what surrounds it; for empty old text the result is
    // just the added block.
    attempts.push_back(head + (head.empty() ? "" : "\n") + added + (body < old_text.size() ? "\n" : "") +
                       old_text.substr(body));
    // Order matters: extending a list that is there is tried before adding a new one.
    for (const std::string& attempt : attempts)
        if (fits(attempt)) return attempt;
    return std::nullopt;
}

// Merges, checks, backs up and replaces, in that order, so each failure before the replacement
// leaves the rules file as it was. The reason goes to stderr and the result is false.
bool add_to_rules_file(const std::string& named, std::string_view key, const std::vector<std::string>& values,
                       std::string_view lines, std::string_view who) {
    const std::string path = written_through(named);
    std::string old_text;
    // Tells an empty file from one that did not open. Both leave old_text empty, but only the
    // former is backed up and named as the old side of the diff.
    bool existed = false;
    if (std::ifstream in(path, std::ios::binary); in) {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        old_text = bytes.str();
        existed = true;
    }
    const auto merged = with_list_entries(old_text, key, values, lines, who);
    const std::string w(who);
    if (!merged) {
        std::fprintf(stderr,
                     "%s: cannot add to %s by itself (it does not parse, or its %s list is laid out in a way it "
                     "cannot follow); add them by hand:\n%s",
                     w.c_str(), path.c_str(), std::string(key).c_str(), std::string(lines).c_str());
        return false;
    }
    // The diff is held in out and reaches stdout together with the closing messages, once the file
    // is replaced. If cannot_replace objects, it goes to stderr with the reason instead.
    std::string out = unified_diff(old_text, *merged, existed ? path : "/dev/null", path);
    if (auto failure = cannot_replace(path)) {
        std::fprintf(stderr, "%s%s: %s; nothing changed\n", out.c_str(), w.c_str(), failure->c_str());
        return false;
    }
    if (existed) {
        // The backup gets the very bytes the merge was made from, and must succeed before the file
        // is replaced.
        const Backup backup = back_up_file(path, old_text);
        if (!backup.error.empty()) {
            std::fprintf(stderr, "%s: %s; nothing changed\n", w.c_str(), backup.error.c_str());
            return false;
        }
        out += "(the old file is kept as " + backup.path + ")\n";
    }
    if (auto failure = replace_file(path, *merged)) {
        std::fprintf(stderr, "%s: %s; nothing changed\n", w.c_str(), failure->c_str());
        return false;
    }
    // Names the link as well when the file written is not the path that was asked for.
    out += "wrote " + path + (path != named ? " (through " + named + ")" : std::string()) + "\n";
    return write_stdout(out);
}

namespace {

constexpr std::string_view kTrustHelp =
    "usage: quorvane trust [DIR]\n"
    "\n"
    "Trusts the project at DIR (default: the project the working directory is\n"
    "in, found as the hook finds it): adds it to trusted_projects of the user's\n"
    "rules file (~/.config/quorvane/rules.toml), after printing the change as a\n"
    "diff, so that the allow rules of its .quorvane.toml apply. The old file is\n"
    "kept as rules.toml.quorvane-backup; a rules file that is a symbolic link\n"
    "stays one, and the file it names is written.\n"
    "Exit status: 0 done (or already trusted), 1 the rules file could not be\n"
    "written, 2 a usage error.\n";

constexpr std::string_view kRulesAllowHelp =
    "usage: quorvane rules allow PATTERN [--project]\n"
    "\n"
    "Adds PATTERN to the allow list of the user's rules file\n"
    "(~/.config/quorvane/rules.toml), or with --project to the .quorvane.toml\n"
    "of the project the working directory is in, after printing the change as\n"
    "a diff. The pattern is read as in the rules files (Bash(npm test:*) is\n"
    "\"npm test *\"); one that can never match is refused. A rule spelling a\n"
    "command out whole also answers its guards' asks (in the user's file). The\n"
    "old file is kept as FILE.quorvane-backup; a symbolic link stays one, and the\n"
    "file it names is written.\n"
    "Exit status: 0 done, 1 the rules file could not be written, 2 a usage error.\n";

std::optional<std::string> user_rules_file() {
    const std::optional<std::string> home = home_of_user();
    if (!home) return std::nullopt;
    return *home + "/.config/quorvane/rules.toml";
}

std::optional<std::string> current_project_root() {
    const std::optional<std::string> cwd = working_directory();
    if (!cwd) return std::nullopt;
    return find_project_root(std::nullopt, *cwd);
}

}  // namespace

// Returns the exit status: 2 for bad arguments, 1 when a directory or file stands in the way, 0
// when the project is trusted afterwards, including when it already was.
int run_trust(int argc, char** argv) {
    std::optional<std::string> directory;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return write_stdout(kTrustHelp) ? 0 : 1;
        // Refuses a second directory and unknown options; a lone "-" is taken as a directory name.
        if (directory || (arg.starts_with('-') && arg.size() > 1)) {
            std::fprintf(stderr, "quorvane trust: unexpected argument '%s' (see quorvane trust --help)\n",
                         printable_message(arg, 60).c_str());
            return 2;
        }
        directory = std::string(arg);
    }
    std::optional<std::string> root = directory ? std::optional<std::string>(*directory) : current_project_root();
    const std::optional<std::string> file = user_rules_file();
    if (!root || !file) {
        std::fputs("quorvane trust: no project directory or no home directory\n", stderr);
        return 1;
    }
    // The root passes through complete_decision_context and is read back, so the checks and the
    // written entry use the form that function leaves, not the spelling of the argument.
    AnalysisContext context;
    context.project_root = *root;
    complete_decision_context(context, std::nullopt, nullptr);
    root = context.project_root;
    std::error_code error;
    if (!fs::is_directory(*root, error)) {
        std::fprintf(stderr, "quorvane trust: %s is not a directory\n", root->c_str());
        return 1;
    }
    // Avoids a second entry for a project the list already covers. A file that does not parse
    // falls through to add_to_rules_file, which reports it.
    if (std::ifstream in(written_through(*file), std::ios::binary); in) {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (const auto parsed = parse_project_rules(bytes.str());
            parsed && project_is_trusted(parsed->trusted_projects, *root, home_of_user())) {
            return write_stdout(*root + " is trusted already\n") ? 0 : 1;
        }
    }
    // The entry goes in as a plain string and as a TOML line: /srv/app gives two spaces,
    // "/srv/app", a comma and a newline.
    return add_to_rules_file(*file, "trusted_projects", {*root}, "  " + toml_string(*root) + ",\n", "quorvane trust")
               ? 0
               : 1;
}

// The pattern must arrive as one argument: unquoted, npm test gives npm as the pattern, and test
// is refused with status 2.
int run_rules_allow(int argc, char** argv) {
    std::optional<std::string> pattern;
    bool project = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return write_stdout(kRulesAllowHelp) ? 0 : 1;
        if (arg == "--project") {
            project = true;
        } else if (!pattern) {
            pattern = std::string(arg);
        } else {
            std::fprintf(stderr, "quorvane rules allow: unexpected argument '%s' (quote the pattern as one argument)\n",
                         printable_message(arg, 60).c_str());
            return 2;
        }
    }
    if (!pattern) {
        std::fputs("quorvane rules allow: no pattern given (see quorvane rules allow --help)\n", stderr);
        return 2;
    }
    // The pattern as a rules file reads it.
    std::vector<RulesWarning> warnings;
    // Parsing a one-line rules file applies the same reading as a real one. Any warning, or
    // anything but exactly one rule, refuses the pattern before a file is touched.
    const auto read = parse_project_rules("allow = [" + toml_string(*pattern) + "]\n", &warnings);
    if (!read || read->allow.size() != 1 || !warnings.empty()) {
        std::fprintf(stderr, "quorvane rules allow: %s\n",
                     warnings.empty() ? "the pattern cannot be read" : warnings.front().message.c_str());
        return 2;
    }
    // The parsed form is what gets written, because with_list_entries compares its values with
    // patterns as the parser returns them.
    const std::string normal = read->allow.front().pattern;
    std::optional<std::string> file;
    if (project) {
        const std::optional<std::string> root = current_project_root();
        if (root) file = *root + "/.quorvane.toml";
    } else {
        file = user_rules_file();
    }
    // Reached without a file when the working directory, the project root or the home directory
    // could not be found.
    if (!file) {
        std::fputs("quorvane rules allow: no project directory or no home directory\n", stderr);
        return 1;
    }
    return add_to_rules_file(*file, "allow", {normal}, "  " + toml_string(normal) + ",\n", "quorvane rules allow") ? 0
                                                                                                                   : 1;
}

}  // namespace quorvane::cli
