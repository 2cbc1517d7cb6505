// quorvane report: what the hook answered (or, observing, would have
// answered) over an audit log: allowed, asked and denied by reason, then the
// allow rules that would lift the most asks, as quorvane rules suggest finds
// them (it never proposes one that reaches a denied or dangerous command).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "agent_clients.hpp"
#include "cli.hpp"

namespace quorvane::cli {
namespace {

// Reads an audit log once into counters, prints them as text, then hands the same log to the rules
// command for its suggestions. read_tally sorts each record by decision and groups asks and
// denials by rule and tool; report_text and reason_lines turn the result into ranked lines through
// most_first. The printed text ends with a heading that the output of run_rules completes, so the
// two steps must keep their order. The tally is built completely before anything is printed.
constexpr int kReportDone = 0;
constexpr int kReportFailed = 1;
constexpr int kReportUsage = 2;

constexpr std::string_view kReportHelp =
    "usage: quorvane report [--log FILE] [--top N]\n"
    "\n"
    "Summarises the hook's audit log (--log FILE, else QUORVANE_LOG, else the\n"
    "default log of quorvane setup): how many commands were allowed, asked and\n"
    "denied, from when to when; the asks split into those for something risky\n"
    "and those only because nothing understands the command; the reasons\n"
    "(rules) of the asks and denials, the most frequent first, with the tools\n"
    "they were about (at most N of each, default 10); then the allow rules that\n"
    "would lift the most asks, as quorvane rules suggest proposes them (never a\n"
    "rule that covers a denied command or a dangerous one). A log written by an\n"
    "observing hook (quorvane setup CLIENT --observe) holds what the hook would\n"
    "have answered.\n"
    "Exit status: 0 done, 1 the log cannot be read, 2 a usage error.\n";

// One rule's share of the asks or denials. The numbers in tools add up to count, since read_tally
// raises both for each record.
struct Reason {
    std::size_t count = 0;
    std::map<std::string, std::size_t> tools;  // the first word of each command
};

// Each non-empty line raises events and exactly one of unreadable, allowed, asked_unknown,
// asked_risky and denied, so those five add up to events. The counts in asks add up to the two
// asked fields together, those in denials to denied.
struct Tally {
    std::size_t events = 0;
    std::size_t unreadable = 0;
    std::size_t allowed = 0;
    std::size_t asked_unknown = 0;
    std::size_t asked_risky = 0;
    std::size_t denied = 0;
    std::string first_time;
    std::string last_time;
    std::map<std::string, Reason> asks;
    std::map<std::string, Reason> denials;
};

// Cuts at white space or at a shell separator, so both "npm test" and "npm;ls" count for npm. A
// blank or missing command becomes "(empty)".
std::string first_word(const std::string& command) {
    const std::size_t start = command.find_first_not_of(" \t\n");
    if (start == std::string::npos) return "(empty)";
    const std::size_t end = command.find_first_of(" \t\n;|&", start);
    return printable_message(command.substr(start, end == std::string::npos ? std::string::npos : end - start), 40);
}

Tally read_tally(std::istream& in) {
    Tally tally;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        ++tally.events;
        // With exceptions turned off, a malformed line yields a discarded value instead of a
        // throw. That value is not an object, so every lookup below returns an empty string and
        // the line ends up as unreadable.
        const auto record = nlohmann::json::parse(line, nullptr, false);
        const auto text = [&record](const char* key) -> std::string {
            const auto it = record.is_object() ? record.find(key) : record.end();
            return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
        };
        const std::string decision = text("decision");
        // Tested before anything else is recorded, so a line without a known decision adds neither
        // a time nor a reason.
        if (decision != "allow" && decision != "ask" && decision != "deny") {
            ++tally.unreadable;
            continue;
        }
        const std::string time = text("time");
        if (!time.empty()) {
            // Keeps the smallest and largest time rather than those of the first and last line, so
            // the order of the log does not matter. Times are compared as text, which follows the
            // clock only when they share a format that sorts that way.
            if (tally.first_time.empty() || time < tally.first_time) tally.first_time = time;
            if (time > tally.last_time) tally.last_time = time;
        }
        // A missing rule and an empty one fall into the same group.
        const std::string rule = text("rule").empty() ? std::string("(none)") : text("rule");
        const std::string tool = first_word(text("command"));
        if (decision == "allow") {
            ++tally.allowed;
            continue;
        }
        // Picks the map by reference and creates the entry on first use. Allowed records have
        // already left the loop, so whatever is not an ask here is a denial.
        Reason& reason = (decision == "ask" ? tally.asks : tally.denials)[rule];
        ++reason.count;
        ++reason.tools[tool];
        if (decision == "deny") ++tally.denied;
        else if (is_unknown_ask(rule)) ++tally.asked_unknown;
        else ++tally.asked_risky;
    }
    return tally;
}

// Ranks the entries of either kind of map by count, largest first, and keeps at most top. The
// stable sort leaves ties in the map's alphabetical order: cp 2, git 5, ls 2 with top 2 gives git,
// cp.
template <typename Map>
std::vector<std::pair<std::string, std::size_t>> most_first(const Map& counts, std::size_t top) {
    std::vector<std::pair<std::string, std::size_t>> sorted;
    for (const auto& [name, value] : counts) {
        // Decided at compile time, because a Reason has to be reduced to its count while the tool
        // maps already hold plain numbers.
        if constexpr (std::is_same_v<typename Map::mapped_type, Reason>) sorted.emplace_back(name, value.count);
        else sorted.emplace_back(name, value);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (sorted.size() > top) sorted.resize(top);
    return sorted;
}

std::string reason_lines(const std::map<std::string, Reason>& reasons, std::size_t top) {
    std::string out;
    for (const auto& [rule, count] : most_first(reasons, top)) {
        char head[160];
        // snprintf cuts what does not fit in head, so a very long rule name is shortened rather
        // than written past the end.
        std::snprintf(head, sizeof head, "  %5zu  %-30s", count, rule.c_str());
        out += head;
        std::string tools;
        // most_first returned only names and counts, so the tools are fetched again by rule. Five
        // are shown per rule, whatever --top says.
        for (const auto& [tool, times] : most_first(reasons.at(rule).tools, 5))
            tools += (tools.empty() ? "" : ", ") + tool + " " + std::to_string(times);
        out += " (" + tools + ")\n";
    }
    return out;
}

std::string report_text(const Tally& tally, const std::string& log, std::size_t top) {
    std::string out = "quorvane report, from " + log + ": " + std::to_string(tally.events) + " events";
    // Both times are set from the same record at first, so testing one is enough.
    if (!tally.first_time.empty()) out += ", " + tally.first_time + " to " + tally.last_time;
    out += "\n";
    if (tally.unreadable > 0) out += "  (" + std::to_string(tally.unreadable) + " lines could not be read)\n";
    out += "  allowed  " + std::to_string(tally.allowed) + "\n";
    out += "  asked    " + std::to_string(tally.asked_risky + tally.asked_unknown) + " (" +
           std::to_string(tally.asked_risky) + " for something risky, " + std::to_string(tally.asked_unknown) +
           " only because nothing understands the command)\n";
    out += "  denied   " + std::to_string(tally.denied) + "\n";
    if (!tally.asks.empty()) out += "Asked, by reason:\n" + reason_lines(tally.asks, top);
    if (!tally.denials.empty()) out += "Denied, by reason:\n" + reason_lines(tally.denials, top);
    out += "Allow rules that would lift the most asks (quorvane rules suggest --log FILE):\n";
    return out;
}

}  // namespace

int run_report(int argc, char** argv) {
    std::optional<std::string> log;
    std::size_t top = 10;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            std::string value;
            // Help wins as soon as it is reached; arguments after it are not checked.
            if (arg == "--help" || arg == "-h") return write_stdout(kReportHelp) ? kReportDone : kReportFailed;
            if (take_option_value("--log", i, argc, argv, value)) {
                if (value.empty()) throw UsageError("--log needs a file");
                log = std::move(value);
            } else if (take_option_value("--top", i, argc, argv, value)) {
                top = parse_count("--top", value, 1000);
            } else {
                throw UsageError("unknown argument '" + printable_message(arg, 60) + "'");
            }
        }
    } catch (const UsageError& error) {
        // Only usage errors are turned into status 2 here; other exceptions pass on to the caller.
        std::fprintf(stderr, "quorvane report: %s (see quorvane report --help)\n", error.what());
        return kReportUsage;
    }
    if (!log) {
        const char* from_environment = std::getenv("QUORVANE_LOG");
        // --log comes first, then a non-empty QUORVANE_LOG; an empty variable falls through to the
        // default.
        log = from_environment != nullptr && *from_environment != '\0' ? std::string(from_environment)
                                                                        : default_audit_log();
    }
    std::ifstream in(*log, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "quorvane report: cannot read the audit log %s: %s\n", log->c_str(), std::strerror(errno));
        return kReportFailed;
    }
    if (!write_stdout(report_text(read_tally(in), *log, top))) return kReportFailed;
    // Pushes out buffered text first, so that the heading stands before whatever run_rules writes.
    std::fflush(stdout);
    // run_rules takes char**, so the words need writable storage that outlives the call. Naming
    // the log explicitly makes both halves read the same file.
    std::string rules = "rules", suggest = "suggest", log_option = "--log";
    char* suggest_argv[] = {rules.data(), suggest.data(), log_option.data(), log->data(), nullptr};
    // The count of 4 leaves out the closing null. The status of the suggestions becomes that of
    // the report.
    return run_rules(4, suggest_argv);
}

}  // namespace quorvane::cli
