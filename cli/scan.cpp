// quorvane scan: the shell commands in a repository's files, reported for
// people, as JSON lines or as SARIF 2.1.0 for code-scanning services.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "cli.hpp"
#include "quorvane/json.hpp"
#include "quorvane/scan.hpp"

namespace quorvane::cli {
namespace {

// Printed by --help alone. The defaults it names are those of Report's initial values (text form,
// fail on error), and the option names and accepted values are those run_scan compares against, so
// a change to either needs the matching change here.
constexpr std::string_view kScanHelp =
    "usage: quorvane scan [--format text|jsonl|sarif] [--fail-on error|warning|note|never]\n"
    "                     [--baseline FILE] [--include GLOB]... [--exclude GLOB]...\n"
    "                     [--jobs N] PATH...\n"
    "\n"
    "Finds the shell commands in files and directories and reports the risks a\n"
    "maintainer would fix in them, each under a rule with a severity (error,\n"
    "warning, note):\n"
    "  script-injection      a ${{ }} expression of a context others control (issue\n"
    "                        and pull request titles and bodies, branch names,\n"
    "                        comments, commit messages, inputs) written into a\n"
    "                        script; an error where outsiders start the workflow;\n"
    "                        an input as what the repository's callers pass it,\n"
    "                        else a note\n"
    "  untrusted-checkout    pull_request_target, workflow_run or issue_comment\n"
    "                        checking out the pull request's head\n"
    "  download-run          curl or wget output run by a shell, an interpreter or eval\n"
    "  secret-exposure       a secret echoed to the log or put into a URL\n"
    "  world-writable        chmod 777, o+w and their like\n"
    "  unguarded-delete      rm -r of a variable that may be empty, or unquoted\n"
    "  eval-variable         eval of a variable's value\n"
    "  tls-verification-off  curl -k, wget --no-check-certificate, GIT_SSL_NO_VERIFY, ...\n"
    "  unpinned-action       a third-party action used by a tag or branch (note)\n"
    "The files read:\n"
    "  shell scripts      *.sh, *.bash, *.zsh (zsh rules on), files without an\n"
    "                     extension whose shebang runs sh, bash or zsh\n"
    "  GitHub Actions     .github/workflows/*.yml|yaml and action.yml: run: of steps\n"
    "                     whose shell is bash or sh, uses: of steps and jobs\n"
    "  GitLab CI          .gitlab-ci.yml and the files its include: names locally:\n"
    "                     script, before_script, after_script\n"
    "  Dockerfiles        Dockerfile, *.Dockerfile, Containerfile: RUN\n"
    "  Makefiles          Makefile, GNUmakefile, *.mk: recipe lines\n"
    "  package.json       scripts\n"
    "  also               .circleci/config.yml, azure-pipelines*.yml, .buildkite/*.yml,\n"
    "                     Taskfile.yml, .cirrus.yml, .pre-commit-config.yaml,\n"
    "                     devcontainer.json, .vscode/tasks.json, Jenkinsfile (sh\n"
    "                     steps), justfile, tox.ini; Dockerfile-*,\n"
    "                     ONBUILD RUN; Makefile.am, $(shell ...) and != of makefiles\n"
    "Directories are walked in name order; .git, node_modules and vendored\n"
    "directories are skipped, and what .gitignore ignores where .git is present.\n"
    "Files that cannot be read (unreadable, not valid YAML or JSON, binary, larger\n"
    "than 8 MiB) are reported on standard error and the scan goes on; text that is\n"
    "not valid UTF-8 is read with U+FFFD in place of each bad byte sequence.\n"
    "\n"
    "Options:\n"
    "  --format text      findings for people (the default), grouped by file:\n"
    "                     path:line:col  severity  rule  message, then the text;\n"
    "                     a count per rule at the end (severities coloured when\n"
    "                     standard output is a terminal and NO_COLOR is not set)\n"
    "  --format jsonl     one line of JSON text per command: file, line, column,\n"
    "                     kind, command, findings, and the analysis and decision an\n"
    "                     agent's hook would give it; one per finding of a file's\n"
    "                     own (script injections, actions used)\n"
    "  --format sarif     SARIF 2.1.0, one rule per kind of finding with its help,\n"
    "                     URIs relative to %SRCROOT% (the repository root of the\n"
    "                     first PATH)\n"
    "  --fail-on WHAT     exit status 1 on a finding of severity WHAT or higher:\n"
    "                     error (the default), warning, note; never\n"
    "  --baseline FILE    fingerprints of accepted findings, one per line (# starts\n"
    "                     a comment); they are not reported and never fail the scan\n"
    "  --include GLOB     scan only files that match (may be repeated)\n"
    "  --exclude GLOB     skip files and directories that match (may be repeated)\n"
    "  --jobs N           files scanned on N threads (default: one per core)\n"
    "  Globs match paths relative to the repository root: * and ? within a name,\n"
    "  ** across directories; a glob without / matches the last name.\n"
    "\n"
    "Columns count characters. Exit status: 0 nothing to fail on, 1 a finding to\n"
    "fail on, 3 a usage error, a PATH that does not exist, or an output error.\n";

// Text and Jsonl are written into Report's buffer as each file arrives and leave in pieces; Sarif
// is one JSON document, so its findings are gathered first and turned into text only after the
// scan.
enum class Format { Text, Jsonl, Sarif };

// The weight of a rule for code scanning, a number given as a string because the security-severity
// property of a SARIF rule takes one. It belongs to the kind of finding and is separate from
// Severity, which decides the level of a result and the exit status.
std::string_view security_severity(FindingKind kind) {
    switch (kind) {
        case FindingKind::ScriptInjection:
        case FindingKind::UntrustedCheckout: return "9.0";
        case FindingKind::DownloadRun: return "8.0";
        case FindingKind::SecretExposure: return "7.0";
        case FindingKind::EvalVariable:
        case FindingKind::TlsVerificationOff: return "6.0";
        case FindingKind::WorldWritable:
        case FindingKind::UnguardedDelete: return "5.0";
        case FindingKind::UnpinnedAction: return "3.0";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point here when a new kind is added.
    return "5.0";
}

// The colour of a severity, by the risk level of the same weight.
RiskLevel level_of(Severity severity) {
    // Gives paint a level to colour by and nothing more: neither the exit status nor the counts
    // depend on it, so a note drawn at the Safe level still fails a scan run with --fail-on note.
    switch (severity) {
        case Severity::Error: return RiskLevel::Critical;
        case Severity::Warning: return RiskLevel::Caution;
        case Severity::Note: return RiskLevel::Safe;
    }
    return RiskLevel::Caution;
}

// Percent-encodes what a URI path may not hold as is.
std::string uri_path(std::string_view path) {
    // The text is encoded byte by byte, so a character of several UTF-8 bytes becomes several
    // escapes: "é" (C3 A9) gives "%C3%A9". The slash is kept because it separates the directories
    // of the path.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        // A plain char may be negative for bytes from 0x80 up, which std::isalnum does not accept
        // and which would index kHex below its start after the shift.
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            // High half first, then the low one: '#' is 0x23, so 0x23 >> 4 is 2 and 0x23 & 15 is
            // 3, which gives "%23".
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 15]);
        }
    }
    return out;
}

// The first line of a text, with a mark when something was left out: "make\nmake install" gives
// "make ...", and a line longer than max bytes gives its first max bytes and "...". The marks come
// on top of max, and a line that was cut gets only the one mark even when more lines follow.
std::string first_line(std::string_view text, std::size_t max) {
    const std::size_t newline = text.find('\n');
    std::string out(text.substr(0, newline));
    if (out.size() > max) out = out.substr(0, max) + "...";
    else if (newline != std::string_view::npos) out += " ...";
    return out;
}

// Replaces from left to right in place. The search goes on behind the text just put in, so a
// replacement that contains the searched text is not replaced again. An empty search text returns
// at once: it would match at each position and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The analysis or decision of a command as JSON text for the jsonl form:
// the repository's absolute path given as "." and each value the analysis
// saw as an opaque word as "...", so that no output names the machine's
// directories or the scan's own placeholder.
std::string portable_json(std::string json, const ScannedFile& file) {
    // The root is searched for in JSON text, where a quote or backslash in a directory name is
    // escaped. It is therefore escaped the same way first, and the two quotes that
    // append_json_string puts around it are cut off again.
    std::string root;
    append_json_string(root, file.root);
    root = root.substr(1, root.size() - 2);
    // A root of "/" would match each slash in the text, and an empty one names nothing to replace.
    if (!root.empty() && root != "/") {
        // The root with its slash goes first: for the root /w/app, "/w/app/ci/a.sh" becomes
        // "ci/a.sh", and a bare "/w/app" is left for the next call to turn into ".". In the other
        // order the first would come out as "./ci/a.sh".
        replace_all(json, root + "/", "");
        replace_all(json, root, ".");
    }
    replace_all(json, "QUORVANE_OPAQUE", "...");
    return json;
}

// Receives the scan's results and turns them into output. scan_paths is handed the Report as its
// sink: file() takes a scanned file, problem() one that could not be read. Text and JSON lines
// collect in buffer, SARIF results in results, and run_scan finishes with summary() or
// sarif_text() and a last flush(). The members are changed without a lock, so two of these calls
// must not run at the same time, however many threads scan.
struct Report : ScanSink {
    Format format = Format::Text;
    std::optional<Severity> fail_on = Severity::Error;  // none: never
    // Fingerprints of accepted findings as read_baseline returns them, compared as whole strings.
    std::set<std::string> baseline;
    bool colour = false;
    // Output not yet written. summary() and the text form also look at whether it is empty to
    // decide on a blank line before what they add.
    std::string buffer;
    // Set by counts() and not reset afterwards; run_scan turns it into exit status 1 once
    // everything has been written.
    bool failed = false;
    std::size_t files = 0;
    std::size_t commands = 0;
    // Findings left out because of the baseline. They are in neither per_rule nor per_severity,
    // and so not in the total that summary() prints.
    std::size_t suppressed = 0;
    std::size_t problems = 0;
    // Indexed by the numeric value of FindingKind but sized by the number of rules, so
    // finding_rules() must hold at least as many entries as there are kinds; with fewer, counts()
    // would write past the end.
    std::vector<std::size_t> per_rule = std::vector<std::size_t>(finding_rules().size(), 0);
    // One slot each for error, warning and note, indexed by the value of Severity; a fourth
    // severity needs a larger array.
    std::array<std::size_t, 3> per_severity{};
    // SARIF
    std::string sarif_root;
    // Starts as an empty array and not as null, so that a scan without findings still gives
    // "results": [].
    nlohmann::ordered_json results = nlohmann::ordered_json::array();

    // Writes out what has collected and empties the buffer, which is cleared only after the write
    // succeeded. A failed write throws with the errno it left; run_scan's own handler covers only
    // the parsing of arguments, so the exception passes it by.
    void flush() {
        if (!buffer.empty() && !write_stdout(buffer))
            throw std::system_error(errno, std::generic_category(), "cannot write standard output");
        buffer.clear();
    }

    void problem(std::string_view path, std::string_view message) override {
        ++problems;
        // What is waiting for standard output goes first, so that on a terminal showing both
        // streams the message stands after the findings of the files before it.
        flush();
        std::fprintf(stderr, "quorvane scan: %s: %s\n", terminal_safe(path).c_str(),
                     printable_message(message, 300).c_str());
    }

    // Whether a finding counts (it is not in the baseline), and whether it
    // makes the scan fail.
    bool counts(const Finding& finding) {
        // The baseline is asked before anything is counted, so an accepted finding can neither
        // raise a total nor fail the scan. The call changes the totals and must be made once per
        // finding.
        if (baseline.count(finding.fingerprint)) {
            ++suppressed;
            return false;
        }
        ++per_rule[static_cast<std::size_t>(finding.kind)];
        ++per_severity[static_cast<std::size_t>(finding.severity)];
        // A smaller enum value is the heavier severity here: with --fail-on warning, an error and
        // a warning set the flag and a note does not. Without a value (never) nothing sets it.
        if (fail_on && finding.severity <= *fail_on) failed = true;
        return true;
    }

    // Appends one finding as a JSON object. The message and the snippet are escaped; the rule's
    // id, the severity and the fingerprint go in as they are and must hold no character that JSON
    // wants escaped.
    void json_finding(const Finding& finding, bool counted) {
        buffer.append("{\"rule\":\"");
        buffer.append(finding_rule(finding.kind).id);
        buffer.append("\",\"severity\":\"");
        buffer.append(to_string(finding.severity));
        buffer.append("\",\"line\":" + std::to_string(finding.position.line));
        buffer.append(",\"column\":" + std::to_string(finding.position.column));
        buffer.append(",\"message\":");
        append_json_string(buffer, finding.message);
        buffer.append(",\"snippet\":");
        append_json_string(buffer, finding.snippet);
        buffer.append(",\"fingerprint\":\"" + finding.fingerprint + "\",\"baselined\":");
        // The flag is the reverse of counted: the JSON lines show accepted findings too, marked
        // "baselined":true, where the other two forms leave them out.
        buffer.append(counted ? "false}" : "true}");
    }

    // Opens the object of one output line and leaves it open: the caller appends its own keys,
    // each with a leading comma, and then the closing brace and newline.
    void json_head(const ScannedFile& file, const SourcePosition& at) {
        buffer.append("{\"file\":");
        append_json_string(buffer, file.path);
        buffer.append(",\"line\":" + std::to_string(at.line));
        buffer.append(",\"column\":" + std::to_string(at.column));
        buffer.append(",\"kind\":\"");
        buffer.append(to_string(file.kind));
        buffer.push_back('"');
    }

    void file(const ScannedFile& file) override {
        ++files;
        commands += file.commands.size();
        // counts() is asked for all the findings before any output, once each and in every format.
        // The totals and the exit status thus do not depend on the format, and the answers are
        // kept for the writing below.
        std::vector<bool> counted(file.findings.size());
        for (std::size_t i = 0; i < file.findings.size(); ++i) counted[i] = counts(file.findings[i]);
        if (format == Format::Jsonl) {
            // Marks the findings printed inside a command's line. A command names its findings by
            // index into file.findings: with three findings and one command that lists 0 and 2,
            // finding 1 is left over and gets a line of its own below.
            std::vector<bool> owned(file.findings.size());
            for (const ScannedCommand& scanned : file.commands) {
                json_head(file, scanned.command.position);
                buffer.append(",\"command\":");
                append_json_string(buffer, scanned.shown);
                buffer.append(",\"findings\":[");
                for (std::size_t k = 0; k < scanned.findings.size(); ++k) {
                    if (k) buffer.push_back(',');
                    json_finding(file.findings[scanned.findings[k]], counted[scanned.findings[k]]);
                    owned[scanned.findings[k]] = true;
                }
                buffer.append("]");
                // run_scan asks for the analysis only for this format. The keys are left out, not
                // written as null, for a command that has none.
                if (scanned.analysis) {
                    buffer.append(",\"analysis\":");
                    buffer.append(portable_json(result_to_json(*scanned.analysis), file));
                }
                if (scanned.decision) {
                    buffer.append(",\"decision\":");
                    buffer.append(portable_json(decision_to_json(*scanned.decision), file));
                }
                buffer.append("}\n");
                // Checked after each command, not only after each file, so that a file with very
                // many commands does not pile up its whole output in memory. It stands after the
                // newline, so a piece ends with a complete line.
                if (buffer.size() >= 65536) flush();
            }
            for (std::size_t i = 0; i < file.findings.size(); ++i) {
                if (owned[i]) continue;
                json_head(file, file.findings[i].position);
                buffer.append(",\"finding\":");
                json_finding(file.findings[i], counted[i]);
                buffer.append("}\n");
            }
        } else if (format == Format::Text) {
            bool first = true;
            for (std::size_t i = 0; i < file.findings.size(); ++i) {
                if (!counted[i]) continue;
                const Finding& finding = file.findings[i];
                // The blank line stands between files: it is added before a file's first reported
                // finding, and not when the buffer is empty, as at the very start of the output.
                if (first && !buffer.empty()) buffer.push_back('\n');
                first = false;
                // The path, the message and the snippet carry text from the scanned repository, so
                // each passes through terminal_safe before it can reach a terminal.
                buffer.append(terminal_safe(file.path));
                buffer.append(":" + std::to_string(finding.position.line) + ":" +
                              std::to_string(finding.position.column) + "  ");
                buffer.append(paint(to_string(finding.severity), level_of(finding.severity), colour));
                buffer.append("  ");
                buffer.append(finding_rule(finding.kind).id);
                buffer.append("  ");
                buffer.append(terminal_safe(finding.message));
                buffer.append("\n    ");
                buffer.append(terminal_safe(first_line(finding.snippet, 120)));
                buffer.push_back('\n');
            }
        } else {
            // Nothing goes into the buffer here, so the flush below does nothing for SARIF and the
            // document is written in one go at the end.
            for (std::size_t i = 0; i < file.findings.size(); ++i)
                if (counted[i]) sarif_result(file, file.findings[i]);
        }
        if (buffer.size() >= 65536) flush();
    }

    // The closing lines of the text form: a count for each rule that has findings, in the order of
    // finding_rules(), then the totals. It reads the counters and must run after the scan has
    // delivered its last file.
    void summary() {
        if (!buffer.empty()) buffer.push_back('\n');
        std::size_t findings = 0;
        for (const FindingRule& rule : finding_rules()) {
            const std::size_t n = per_rule[static_cast<std::size_t>(rule.kind)];
            findings += n;
            if (n == 0) continue;
            std::string line = "  " + std::string(rule.id);
            const std::string count = std::to_string(n);
            // Pads the line so that the counts end in the same column: "  download-run" (14
            // characters) with a count of 7 is filled to 29, and the digit takes column 30; a
            // count of 12 is filled to 28. A long id still gets one space, and the cap of 6 digits
            // keeps the width at 24 or more.
            line.resize(std::max<std::size_t>(line.size() + 1, 30 - std::min<std::size_t>(count.size(), 6)), ' ');
            line += count + "  (" + std::string(rule.short_description) + ")\n";
            buffer.append(line);
        }
        buffer.append(std::to_string(findings) + (findings == 1 ? " finding" : " findings"));
        if (findings) {
            std::string parts;
            // Heaviest first, and a severity without findings is skipped: two errors and one note
            // read "3 findings (2 errors, 1 note)".
            for (const Severity severity : {Severity::Error, Severity::Warning, Severity::Note}) {
                const std::size_t n = per_severity[static_cast<std::size_t>(severity)];
                if (n == 0) continue;
                if (!parts.empty()) parts += ", ";
                parts += std::to_string(n) + " " + std::string(to_string(severity)) + (n == 1 ? "" : "s");
            }
            buffer.append(" (" + parts + ")");
        }
        buffer.append(" in " + std::to_string(commands) + " commands of " + std::to_string(files) + " files");
        if (suppressed) buffer.append("; " + std::to_string(suppressed) + " more in the baseline");
        if (problems) buffer.append("; " + std::to_string(problems) + " not scanned (see above)");
        buffer.push_back('\n');
    }

    // Adds one finding to results. Where its file lies decides the location: in the repository of
    // the first PATH, in one nested below it, or elsewhere. The first two are given relative to
    // SRCROOT, the last without a base.
    void sarif_result(const ScannedFile& file, const Finding& finding) {
        nlohmann::ordered_json location;
        std::string relative;
        // With the root /w/app, a file ci/x.sh of a repository at /w/app/sub becomes
        // "sub/ci/x.sh". The slash is part of the comparison, so that /w/app2 does not pass for a
        // directory inside /w/app.
        if (file.root == sarif_root) relative = file.relative_path;
        else if (file.root.compare(0, sarif_root.size() + 1, sarif_root + "/") == 0)
            relative = file.root.substr(sarif_root.size() + 1) + "/" + file.relative_path;
        if (!relative.empty()) {
            location["uri"] = uri_path(relative);
            // The name must be the key that sarif_text() writes into originalUriBaseIds, or the
            // reference points at nothing.
            location["uriBaseId"] = "SRCROOT";
        } else {
            // Outside the first PATH's repository: as the PATH named it, or
            // relative to its own repository.
            location["uri"] = uri_path(file.path.starts_with("/") ? file.relative_path : file.path);
        }
        nlohmann::ordered_json result;
        result["ruleId"] = finding_rule(finding.kind).id;
        // A position in the rules array that sarif_text() builds from finding_rules(). It is right
        // only while that list stands in the order of the FindingKind values.
        result["ruleIndex"] = static_cast<int>(finding.kind);
        result["level"] = to_string(finding.severity);
        result["message"] = {{"text", finding.message}};
        // SARIF wants a list of locations even for one. array() says so outright, since nested
        // braces alone leave it to the JSON library whether a list or an object is meant.
        result["locations"] = nlohmann::ordered_json::array(
            {{{"physicalLocation",
               {{"artifactLocation", location},
                {"region",
                 {{"startLine", finding.position.line},
                  {"startColumn", finding.position.column},
                  {"snippet", {{"text", finding.snippet}}}}}}}}});
        // The same fingerprint that a baseline file holds, so that a finding can be followed by it
        // and not by its line number.
        result["partialFingerprints"] = {{"quorvaneFindingHash/v1", finding.fingerprint}};
        result["properties"] = {{"kind", to_string(file.kind)}};
        results.push_back(std::move(result));
    }

    std::string sarif_text() const {
        nlohmann::ordered_json rules = nlohmann::ordered_json::array();
        // Each rule is listed whether or not it has a finding, and in this order, because the
        // ruleIndex of a result counts positions in this array.
        for (const FindingRule& rule : finding_rules()) {
            nlohmann::ordered_json entry;
            entry["id"] = rule.id;
            entry["name"] = rule.name;
            entry["shortDescription"] = {{"text", rule.short_description}};
            entry["fullDescription"] = {{"text", rule.help}};
            entry["helpUri"] = rule.reference;
            entry["help"] = {{"text", std::string(rule.help) + " See " + std::string(rule.reference)},
                             {"markdown", std::string(rule.help) + "\n\n[More about this risk](" +
                                              std::string(rule.reference) + ")"}};
            entry["defaultConfiguration"] = {{"level", to_string(rule.severity)}};
            // The two tags become an array because they are plain strings; a braced list of pairs
            // that begin with a string would become an object.
            entry["properties"] = {{"tags", {"security", "shell"}},
                                   {"security-severity", security_severity(rule.kind)}};
            rules.push_back(std::move(entry));
        }
        nlohmann::ordered_json run;
        run["tool"] = {{"driver",
                        {{"name", "quorvane"},
                         {"version", QUORVANE_VERSION},
                         {"informationUri", "https://docs.github.com/en/code-security/code-scanning"},
                         {"rules", rules}}}};
        run["originalUriBaseIds"] = {{"SRCROOT", {{"description", {{"text", "The root of the scanned repository"}}}}}};
        // startColumn counts characters, as the help says: in "é; x" the x is at column 4,
        // although it is the fifth byte.
        run["columnKind"] = "unicodeCodePoints";
        run["results"] = results;
        nlohmann::ordered_json log;
        log["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
        log["version"] = "2.1.0";
        log["runs"] = nlohmann::ordered_json::array({run});
        // Findings quote text from scanned files. With the replace handler a byte that is not
        // valid UTF-8 is written as U+FFFD; the library's default would throw and lose the whole
        // report.
        return log.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    }
};

// Reads the accepted fingerprints, the first word of each line. "ab12  # known" gives "ab12";
// blank lines and lines of comment alone give nothing, and a repeated one is kept once. The
// carriage return counts as space, so files with Windows line ends work. A file that does not open
// is a usage error.
std::set<std::string> read_baseline(const std::string& path) {
    std::ifstream in(path);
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

// Reads all arguments first, so that a usage error ends the run before any file is scanned, then
// scans with the report as sink and writes what is left in the buffer.
int run_scan(int argc, char** argv) {
    Report report;
    ScanOptions options;
    std::vector<std::string> paths;
    bool options_ended = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            std::string value;
            // A lone "-" is taken as a path, as is everything after "--", which lets a path begin
            // with a dash.
            if (options_ended || arg.size() < 2 || arg[0] != '-') {
                paths.emplace_back(arg);
            } else if (arg == "--") {
                options_ended = true;
            } else if (arg == "--help" || arg == "-h") {
                // Answered as soon as it is met: arguments after it are not looked at, but a
                // mistake before it has already been reported.
                return write_stdout(kScanHelp) ? kExitSafe : kExitError;
            } else if (take_option_value("--format", i, argc, argv, value)) {
                if (value == "text") report.format = Format::Text;
                else if (value == "jsonl") report.format = Format::Jsonl;
                else if (value == "sarif") report.format = Format::Sarif;
                else throw UsageError("--format takes text, jsonl or sarif, not '" + printable_message(value, 40) + "'");
            } else if (take_option_value("--fail-on", i, argc, argv, value)) {
                if (value == "error") report.fail_on = Severity::Error;
                else if (value == "warning") report.fail_on = Severity::Warning;
                else if (value == "note") report.fail_on = Severity::Note;
                else if (value == "never") report.fail_on = std::nullopt;
                else
                    throw UsageError("--fail-on takes error, warning, note or never, not '" +
                                     printable_message(value, 40) + "'");
            } else if (take_option_value("--jobs", i, argc, argv, value)) {
                char* end = nullptr;
                const unsigned long n = std::strtoul(value.c_str(), &end, 10);
                // The end pointer catches "8x", and the empty text is asked for separately because
                // strtoul reads it as 0 without complaint. "-1" and numbers too large for the type
                // come out as huge values and fail the upper limit.
                if (value.empty() || *end != '\0' || n == 0 || n > 1024)
                    throw UsageError("--jobs takes a number from 1 to 1024, not '" + printable_message(value, 40) +
                                     "'");
                options.jobs = n;
            } else if (take_option_value("--baseline", i, argc, argv, value)) {
                // Read while arguments are parsed, so an unreadable file is reported as a usage
                // error. A second --baseline takes the place of the first; the two are not joined.
                report.baseline = read_baseline(value);
            } else if (take_option_value("--include", i, argc, argv, value)) {
                options.include.push_back(value);
            } else if (take_option_value("--exclude", i, argc, argv, value)) {
                options.exclude.push_back(value);
            } else {
                throw UsageError("unknown option '" + printable_message(arg, 60) + "'");
            }
        }
        if (paths.empty()) throw UsageError("no PATH given (quorvane scan . scans the current directory)");
    } catch (const UsageError& error) {
        std::fprintf(stderr, "quorvane scan: %s\n", error.what());
        return kExitError;
    }
    // Only the text form may carry colour: escape sequences would spoil the JSON of the other two.
    report.colour = report.format == Format::Text && colour_wanted();
    // Needed before the scan, because sarif_result() compares each file's root with it. The check
    // above has made sure that there is a first path.
    report.sarif_root = repository_root_of(paths.front());
    options.analyse = report.format == Format::Jsonl;
    const bool all_exist = scan_paths(paths, options, report);
    if (report.format == Format::Sarif) report.buffer = report.sarif_text();
    if (report.format == Format::Text) report.summary();
    report.flush();
    // A PATH that does not exist outweighs the findings: the results for the other paths are
    // written, but the status is kExitError even when a finding would have given 1.
    if (!all_exist) return kExitError;
    return report.failed ? 1 : kExitSafe;
}

}  // namespace quorvane::cli
