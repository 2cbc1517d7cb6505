// quorvane scan: the shell commands in a repository's files, reported for
// people, as JSON lines or as SARIF 2.1.0 for code-scanning services.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "cli.hpp"
#include "quorvane/json.hpp"
#include "quorvane/scan.hpp"

namespace quorvane::cli {
namespace {

// Reports the shell commands found in files as text, JSON lines or one SARIF document, and sets
// the exit status by what was found. run_scan reads the options into a Report and passes it to
// scan_paths as the sink, whose file and problem methods receive the results. Text and JSON lines
// gather in the buffer and leave through flush, while SARIF results pile up until sarif_text
// builds the document at the end. The counters and the failed flag are shared by all methods, and
// the format, baseline and SARIF root must be set before scanning starts.
constexpr std::string_view kScanHelp =
    "usage: quorvane scan [--format text|jsonl|sarif] [--fail-on blocked|risky|never]\n"
    "                     [--baseline FILE] [--include GLOB]... [--exclude GLOB]... PATH...\n"
    "\n"
    "Finds the shell commands in files and directories and analyses each with\n"
    "its repository (the nearest directory holding .git) as project root:\n"
    "  shell scripts      *.sh, *.bash, *.zsh (zsh rules on), files without an\n"
    "                     extension whose shebang runs sh, bash or zsh\n"
    "  GitHub Actions     .github/workflows/*.yml|yaml and action.yml: run: of steps\n"
    "                     whose shell is bash or sh; ${{ }} expressions are opaque,\n"
    "                     and one that reads an outsider-controlled context (issue\n"
    "                     or pull request titles and bodies, branch names, comments,\n"
    "                     commit messages, inputs) is a script injection finding\n"
    "  GitLab CI          .gitlab-ci.yml: script, before_script, after_script\n"
    "  Dockerfiles        Dockerfile, *.Dockerfile, Containerfile: RUN\n"
    "  Makefiles          Makefile, GNUmakefile, *.mk: recipe lines\n"
    "  package.json       scripts\n"
    "Directories are walked in name order; .git, node_modules and vendored\n"
    "directories are skipped, and what .gitignore ignores where .git is present.\n"
    "Files that cannot be read (unreadable, not valid YAML or JSON, binary, larger\n"
    "than 8 MiB) are reported on standard error and the scan goes on.\n"
    "\n"
    "Options:\n"
    "  --format text      findings for people (the default), grouped by file:\n"
    "                     path:line:col  level  score  decision  reason\n"
    "                     (coloured when standard output is a terminal and\n"
    "                     NO_COLOR is not set)\n"
    "  --format jsonl     one line of JSON text per command: file, line, column,\n"
    "                     kind, command, finding, fingerprint, analysis, decision;\n"
    "                     one per script injection\n"
    "  --format sarif     SARIF 2.1.0, one rule per finding kind, URIs relative to\n"
    "                     %SRCROOT% (the repository root of the first PATH)\n"
    "  --fail-on WHAT     exit status 1 on: blocked (the default) blocked commands\n"
    "                     and script injections; risky: any finding; never\n"
    "  --baseline FILE    fingerprints of accepted findings, one per line (# starts\n"
    "                     a comment); they are not reported and never fail the scan\n"
    "  --include GLOB     scan only files that match (may be repeated)\n"
    "  --exclude GLOB     skip files and directories that match (may be repeated)\n"
    "  Globs match paths relative to the repository root: * and ? within a name,\n"
    "  ** across directories; a glob without / matches the last name.\n"
    "\n"
    "A command is a finding when its analysis is risky or blocked, or the\n"
    "decision layer denies it. Columns count characters.\n"
    "\n"
    "Exit status: 0 nothing to fail on, 1 a finding to fail on, 3 a usage error,\n"
    "a PATH that does not exist, or an output error.\n";

enum class Format { Text, Jsonl, Sarif };
// Never has no branch of its own in Report::counts: it matches neither condition there, so failed
// stays false whatever is found.
enum class FailOn { Blocked, Risky, Never };

// Gives the level of a single result from the risk of its command. The default level of a rule is
// chosen apart from this, by finding kind, in sarif_text.
std::string_view level_of_sarif(RiskLevel level) {
    switch (level) {
        case RiskLevel::Critical:
        case RiskLevel::Danger: return "error";
        case RiskLevel::Caution: return "warning";
        case RiskLevel::Safe: return "note";
    }
    return "warning";
}

// Grades the kind of finding rather than the single command, and is written once per rule. The
// values are strings because they go into the properties as text.
std::string_view security_severity(FindingKind kind) {
    switch (kind) {
        case FindingKind::BlockedCommand:
        case FindingKind::ScriptInjection: return "9.0";
        case FindingKind::TaintFlow:
        case FindingKind::Exfiltration:
        case FindingKind::CodeExecution: return "7.0";
        default: return "5.0";
    }
}

// Percent-encodes what a URI path may not hold as is.
std::string uri_path(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // The conversion comes first because isalnum is undefined for negative char values, and
        // the shift below needs a value from 0 to 255. A space, 0x20, becomes %20, and a two-byte
        // UTF-8 letter becomes two escapes. The slash is kept so that the path keeps its segments.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 15]);
        }
    }
    return out;
}

// Two marks tell what was left out: "make\ninstall" becomes "make ..." with a space before the
// dots, while a first line longer than max is cut there and gets the dots directly.
std::string first_line(std::string_view text, std::size_t max) {
    const std::size_t newline = text.find('\n');
    std::string out(text.substr(0, newline));
    if (out.size() > max) out = out.substr(0, max) + "...";
    else if (newline != std::string_view::npos) out += " ...";
    return out;
}

struct Report : ScanSink {
    Format format = Format::Text;
    FailOn fail_on = FailOn::Blocked;
    std::set<std::string> baseline;
    bool colour = false;
    // Output waiting for flush. Results in SARIF form do not pass through here while scanning;
    // run_scan puts the finished document in at the end.
    std::string buffer;
    bool failed = false;
    std::size_t files = 0;
    // Counts all commands found, with or without a finding, for the summary line of the text form.
    std::size_t commands = 0;
    std::size_t findings = 0;
    std::size_t suppressed = 0;
    std::size_t problems = 0;
    // SARIF
    std::string sarif_root;
    nlohmann::ordered_json results = nlohmann::ordered_json::array();

    // A failed write becomes an exception, so that a scan whose report could not be delivered does
    // not end with a status that looks like a result. run_scan has no handler for it.
    void flush() {
        if (!buffer.empty() && !write_stdout(buffer))
            throw std::system_error(errno, std::generic_category(), "cannot write standard output");
        buffer.clear();
    }

    void problem(std::string_view path, std::string_view message) override {
        ++problems;
        // What was found so far goes out before the message, so that the two streams appear in the
        // order of the scan when both lead to the same terminal.
        flush();
        std::fprintf(stderr, "quorvane scan: %s: %s\n", terminal_safe(path).c_str(),
                     printable_message(message, 300).c_str());
    }

    // Whether a finding counts, and whether it makes the scan fail.
    bool counts(const std::string& fingerprint, bool blocked) {
        // A finding in the baseline is counted apart and returns before failed can be set, so it
        // cannot fail the scan. As the call changes the counters, it has to be made once per
        // finding.
        if (baseline.count(fingerprint)) {
            ++suppressed;
            return false;
        }
        ++findings;
        // With --fail-on blocked, a finding that is merely risky is counted and reported but
        // leaves failed alone. The flag is set here and not cleared again, so one such finding
        // decides the status of the whole scan.
        if (fail_on == FailOn::Risky || (fail_on == FailOn::Blocked && blocked)) failed = true;
        return true;
    }

    void file(const ScannedFile& file) override {
        ++files;
        commands += file.commands.size();
        // The text form lists a file's findings in line order.
        struct TextLine {
            SourcePosition at;
            RiskLevel level;
            std::string score;
            std::string_view decision;
            std::string reason;
            std::string command;
        };
        std::vector<TextLine> lines;
        auto text_line = [&](const SourcePosition& at, RiskLevel level, std::string score, std::string_view decision,
                             std::string reason, std::string_view command) {
            lines.push_back({at, level, std::move(score), decision, std::move(reason), first_line(command, 120)});
        };
        for (const ScannedCommand& scanned : file.commands) {
            // The && keeps counts from running for commands without a finding. After this line,
            // false means either no finding or one in the baseline, and the JSON branch looks at
            // scanned.finding again to tell the two apart.
            const bool finding = scanned.finding.has_value() &&
                                 counts(scanned.fingerprint, *scanned.finding == FindingKind::BlockedCommand);
            if (format == Format::Jsonl) {
                // The object is put together as text. Free text goes through append_json_string,
                // while the kind, the rule id and the fingerprint are inserted as they are and so
                // must not hold characters that JSON would need escaped.
                buffer.append("{\"file\":");
                append_json_string(buffer, file.path);
                buffer.append(",\"line\":" + std::to_string(scanned.command.position.line));
                buffer.append(",\"column\":" + std::to_string(scanned.command.position.column));
                buffer.append(",\"kind\":\"");
                buffer.append(to_string(file.kind));
                buffer.append("\",\"command\":");
                append_json_string(buffer, scanned.command.text);
                buffer.append(",\"finding\":");
                if (scanned.finding) {
                    buffer.push_back('"');
                    buffer.append(finding_rule(*scanned.finding).id);
                    buffer.append("\",\"fingerprint\":\"" + scanned.fingerprint + "\",\"baselined\":");
                    // A finding from the baseline still gets its line here, marked as baselined,
                    // since this form writes one line for every command.
                    buffer.append(finding ? "false" : "true");
                } else {
                    buffer.append("null");
                }
                buffer.append(",\"analysis\":");
                // result_to_json and decision_to_json have to return complete JSON values, as
                // their text is placed straight after the key.
                buffer.append(result_to_json(scanned.analysis));
                buffer.append(",\"decision\":");
                buffer.append(decision_to_json(scanned.decision));
                buffer.append("}\n");
            } else if (finding) {
                // When the decision layer denies a command that the analysis itself did not block,
                // the analysis reason would not explain the denial, so the reason of the decision
                // is shown instead.
                const bool decision_blocks =
                    scanned.decision.decision == Decision::Deny && scanned.analysis.quick_decision != QuickDecision::Blocked;
                const std::string& reason = decision_blocks ? scanned.decision.reason : scanned.analysis.reason;
                if (format == Format::Text) {
                    text_line(scanned.command.position, scanned.analysis.level, std::to_string(scanned.analysis.score),
                              to_string(scanned.decision.decision), reason, scanned.command.text);
                } else {
                    sarif_result(file, *scanned.finding, level_of_sarif(scanned.analysis.level),
                                 std::string(finding_rule(*scanned.finding).short_description) + ": " + reason,
                                 scanned.command.position, scanned.command.text, scanned.fingerprint,
                                 scanned.analysis.score, to_string(scanned.decision.decision));
                }
            }
            // Stands after the end of a record, so a flush does not split a JSON line. It keeps
            // the buffer near 64 KiB however many commands a file holds.
            if (buffer.size() >= 65536) flush();
        }
        for (const ScannedInjection& scanned : file.injections) {
            // Injections are passed as blocked, so they fail the scan under both blocked and
            // risky, unless the baseline lists them.
            const bool finding = counts(scanned.fingerprint, true);
            const std::string reason = "script injection: " + scanned.injection.context +
                                       " is written into the script, and whoever sets it can run commands";
            if (format == Format::Jsonl) {
                buffer.append("{\"file\":");
                append_json_string(buffer, file.path);
                buffer.append(",\"line\":" + std::to_string(scanned.injection.position.line));
                buffer.append(",\"column\":" + std::to_string(scanned.injection.position.column));
                buffer.append(",\"kind\":\"");
                buffer.append(to_string(file.kind));
                // An injection line carries expression and context where a command line has
                // command, analysis and decision, so a reader of the stream has to tell the two
                // apart by their keys.
                buffer.append("\",\"finding\":\"script-injection\",\"fingerprint\":\"" + scanned.fingerprint +
                              "\",\"baselined\":");
                buffer.append(finding ? "false" : "true");
                buffer.append(",\"expression\":");
                append_json_string(buffer, scanned.injection.expression);
                buffer.append(",\"context\":");
                append_json_string(buffer, scanned.injection.context);
                buffer.append("}\n");
            } else if (finding) {
                if (format == Format::Text)
                    text_line(scanned.injection.position, RiskLevel::Critical, "-", "deny", reason,
                              scanned.injection.expression);
                else
                    sarif_result(file, FindingKind::ScriptInjection, "error", reason, scanned.injection.position,
                                 scanned.injection.expression, scanned.fingerprint, std::nullopt, "deny");
            }
        }
        // Commands were added before injections, so this merges the two by position. Being stable,
        // it leaves a command ahead of an injection reported at the same line and column.
        std::stable_sort(lines.begin(), lines.end(), [](const TextLine& a, const TextLine& b) {
            return a.at.line != b.at.line ? a.at.line < b.at.line : a.at.column < b.at.column;
        });
        if (!lines.empty() && !buffer.empty()) buffer.push_back('\n');
        for (const TextLine& line : lines) {
            // The path, the reason and the command can hold text from the scanned files, so they
            // pass through terminal_safe before they reach the terminal. The level, the score and
            // the decision are made by the program itself.
            buffer.append(terminal_safe(file.path));
            buffer.append(":" + std::to_string(line.at.line) + ":" + std::to_string(line.at.column) + "  ");
            buffer.append(paint(to_string(line.level), line.level, colour));
            buffer.append("  " + line.score + "  ");
            buffer.append(line.decision);
            buffer.append("  ");
            buffer.append(terminal_safe(line.reason));
            buffer.append("\n    ");
            buffer.append(terminal_safe(line.command));
            buffer.push_back('\n');
        }
        if (buffer.size() >= 65536) flush();
    }

    void sarif_result(const ScannedFile& file, FindingKind kind, std::string_view level, const std::string& message,
                      const SourcePosition& at, const std::string& snippet, const std::string& fingerprint,
                      std::optional<int> score, std::string_view decision) {
        nlohmann::ordered_json location;
        std::string relative;
        // Relates the file to the root of the first PATH. With sarif_root "/r" and a file a.sh in
        // the repository "/r/sub", the comparison covers "/r/" and relative becomes "sub/a.sh".
        // Including the slash keeps "/r2" from passing as a directory inside "/r".
        if (file.root == sarif_root) relative = file.relative_path;
        else if (file.root.compare(0, sarif_root.size() + 1, sarif_root + "/") == 0)
            relative = file.root.substr(sarif_root.size() + 1) + "/" + file.relative_path;
        if (!relative.empty() || sarif_root.empty()) {
            location["uri"] = uri_path(relative);
            location["uriBaseId"] = "SRCROOT";
        } else {
            // A file from a repository outside the base has no relative form, so it gets an
            // absolute file URI and no uriBaseId.
            location["uri"] = "file://" + uri_path(file.root + "/" + file.relative_path);
        }
        nlohmann::ordered_json result;
        result["ruleId"] = finding_rule(kind).id;
        // Indexes the rules array that sarif_text writes in the order of finding_rules(), so that
        // order has to follow the values of the FindingKind enum. A kind inserted in just one of
        // the two would point results at the wrong rule.
        result["ruleIndex"] = static_cast<int>(kind);
        result["level"] = level;
        result["message"] = {{"text", message}};
        // The explicit array() matters: nlohmann::json reads a braced list of pairs that start
        // with a string as an object, and SARIF wants locations to be an array even for one place.
        result["locations"] = nlohmann::ordered_json::array(
            {{{"physicalLocation",
               {{"artifactLocation", location},
                {"region", {{"startLine", at.line}, {"startColumn", at.column}, {"snippet", {{"text", snippet}}}}}}}}});
        // The same fingerprint that counts looks up in the baseline, so a value copied from the
        // SARIF output can be put into a baseline file.
        result["partialFingerprints"] = {{"quorvaneFindingHash/v1", fingerprint}};
        nlohmann::ordered_json properties;
        properties["kind"] = to_string(file.kind);
        // Script injections come without a score, and for them the property is left out instead of
        // being written as zero.
        if (score) properties["score"] = *score;
        properties["decision"] = decision;
        result["properties"] = properties;
        results.push_back(std::move(result));
    }

    std::string sarif_text() const {
        nlohmann::ordered_json rules = nlohmann::ordered_json::array();
        // Lists all finding rules, whether or not the scan met them, so that ruleIndex means the
        // same in every report.
        for (const FindingRule& rule : finding_rules()) {
            nlohmann::ordered_json entry;
            entry["id"] = rule.id;
            entry["name"] = rule.name;
            entry["shortDescription"] = {{"text", rule.short_description}};
            entry["fullDescription"] = {{"text", rule.short_description}};
            entry["help"] = {{"text", rule.help}};
            entry["defaultConfiguration"] = {
                {"level", rule.kind == FindingKind::RiskyCommand || rule.kind == FindingKind::ZshFeature ? "warning"
                                                                                                            : "error"}};
            entry["properties"] = {{"tags", {"security", "shell"}}, {"security-severity", security_severity(rule.kind)}};
            rules.push_back(std::move(entry));
        }
        nlohmann::ordered_json run;
        run["tool"] = {{"driver", {{"name", "quorvane"}, {"version", QUORVANE_VERSION}, {"rules", rules}}}};
        // The base URI ends with a slash so that relative URIs resolve below the directory and not
        // beside it. The name SRCROOT must match the uriBaseId written by sarif_result.
        if (!sarif_root.empty()) run["originalUriBaseIds"] = {{"SRCROOT", {{"uri", "file://" + uri_path(sarif_root + "/")}}}};
        // Tells readers how to count startColumn: in code points, in line with the character
        // columns promised by the help text, and not in UTF-16 units.
        run["columnKind"] = "unicodeCodePoints";
        run["results"] = results;
        nlohmann::ordered_json log;
        log["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
        log["version"] = "2.1.0";
        log["runs"] = nlohmann::ordered_json::array({run});
        return log.dump(2) + "\n";
    }
};

// Takes the first word of each line once the part from '#' on is removed, so "ab12  # accepted"
// gives "ab12". Lines left blank are skipped, and '\r' counts as a blank so that files with CRLF
// line ends match as well.
std::set<std::string> read_baseline(const std::string& path) {
    std::ifstream in(path);
    // Thrown while run_scan is still reading options, so a missing baseline ends the run there
    // instead of reporting every accepted finding as new.
    if (!in) throw UsageError("cannot read the baseline file '" + printable_message(path, 200) + "'");
    std::set<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        const std::size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos) continue;
        const std::size_t end = line.find_first_of(" \t\r", start);
        out.insert(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    return out;
}

}  // namespace

int run_scan(int argc, char** argv) {
    Report report;
    ScanOptions options;
    std::vector<std::string> paths;
    bool options_ended = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            std::string value;
            // An empty argument or a lone "-" is taken as a path, since an option needs at least
            // two characters. After "--" this test comes first, so even "--format" is then a path.
            if (options_ended || arg.size() < 2 || arg[0] != '-') {
                paths.emplace_back(arg);
            } else if (arg == "--") {
                options_ended = true;
            } else if (arg == "--help" || arg == "-h") {
                return write_stdout(kScanHelp) ? kExitSafe : kExitError;
            } else if (take_option_value("--format", i, argc, argv, value)) {
                if (value == "text") report.format = Format::Text;
                else if (value == "jsonl") report.format = Format::Jsonl;
                else if (value == "sarif") report.format = Format::Sarif;
                else throw UsageError("--format takes text, jsonl or sarif, not '" + printable_message(value, 40) + "'");
            } else if (take_option_value("--fail-on", i, argc, argv, value)) {
                if (value == "blocked") report.fail_on = FailOn::Blocked;
                else if (value == "risky") report.fail_on = FailOn::Risky;
                else if (value == "never") report.fail_on = FailOn::Never;
                else throw UsageError("--fail-on takes blocked, risky or never, not '" + printable_message(value, 40) + "'");
            } else if (take_option_value("--baseline", i, argc, argv, value)) {
                // A second --baseline replaces the first one, whereas --include and --exclude add
                // to their lists.
                report.baseline = read_baseline(value);
            } else if (take_option_value("--include", i, argc, argv, value)) {
                options.include.push_back(value);
            } else if (take_option_value("--exclude", i, argc, argv, value)) {
                options.exclude.push_back(value);
            } else {
                throw UsageError("unknown option '" + printable_message(arg, 60) + "'");
            }
        }
        // Also guards the call to paths.front() below, which is undefined on an empty vector.
        if (paths.empty()) throw UsageError("no PATH given (quorvane scan . scans the current directory)");
    } catch (const UsageError& error) {
        std::fprintf(stderr, "quorvane scan: %s\n", error.what());
        return kExitError;
    }
    report.colour = report.format == Format::Text && colour_wanted();
    // Must be set before scan_paths runs, because sarif_result compares each file's root with it
    // as the results come in.
    report.sarif_root = repository_root_of(paths.front());
    const bool all_exist = scan_paths(paths, options, report);
    // SARIF is one JSON document and cannot go out file by file as the other forms do, so it is
    // built once all results are known.
    if (report.format == Format::Sarif) report.buffer = report.sarif_text();
    if (report.format == Format::Text) {
        if (!report.buffer.empty()) report.buffer.push_back('\n');
        // The summary closes the text form even without findings, for example: 3 findings in 40
        // commands of 6 files (2 in the baseline); 1 not scanned (see above).
        report.buffer.append(std::to_string(report.findings) + (report.findings == 1 ? " finding" : " findings") +
                             " in " + std::to_string(report.commands) + " commands of " +
                             std::to_string(report.files) + " files");
        if (report.suppressed) report.buffer.append(" (" + std::to_string(report.suppressed) + " in the baseline)");
        if (report.problems)
            report.buffer.append("; " + std::to_string(report.problems) + " not scanned (see above)");
        report.buffer.push_back('\n');
    }
    report.flush();
    // Checked after the flush, so findings from the paths that do exist are still printed. A
    // missing PATH takes precedence over findings in the exit status.
    if (!all_exist) return kExitError;
    return report.failed ? 1 : kExitSafe;
}

}  // namespace quorvane::cli
