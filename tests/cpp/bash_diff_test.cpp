// Bash decides what runs: scripts of harmless marker commands placed in every
// construct that changes where commands begin and end are run under bash and
// analysed; every marker bash ran must be held by the analysis, as a
// sub-command or in nested code the decision layer analyses, and no marker
// bash read only as data (a heredoc body line, a quoted string) may be held
// as a command. Other markers the analysis holds that bash did not run (dead
// code) are counted, not failed. A script whose parse holds errors must not
// be allowed by the decision layer; the markers it misses are then counted
// and printed, not failed.
//
// The generated scripts are fixed by their seed. QUORVANE_BASH_DIFF_SEED and
// QUORVANE_BASH_DIFF_COUNT choose others (scripts/bash_diff_long.sh runs new
// seeds for hours and sums up what they found); each script that fails is
// printed as a C++ literal, to be kept as a row of kFoundScripts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <quorvane/decision.hpp>

#include "marker_constructs.hpp"
#include "marker_scripts.hpp"

namespace {

using fuzz::BashRun;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return fallback;
    return std::strtoull(value, nullptr, 10);
}

std::string marker_list(const std::set<int>& markers) {
    std::string out;
    for (const int marker : markers) out += (out.empty() ? "M" : " M") + std::to_string(marker);
    return out;
}

struct Tally {
    std::size_t scripts = 0;
    std::size_t markers_ran = 0;
    std::size_t missed_clean[3] = {};   // by decision: allow, ask, deny
    std::size_t missed_errors[3] = {};  // the same, the parse holding errors
    std::size_t data_as_command = 0;    // scripts with data held as a command
    std::size_t data_with_errors = 0;   // the same, the parse holding errors
    std::size_t with_extra = 0;
    std::size_t timed_out = 0;
};

std::size_t decision_index(quorvane::Decision decision) {
    switch (decision) {
    case quorvane::Decision::Allow: return 0;
    case quorvane::Decision::Ask: return 1;
    default: return 2;
    }
}

constexpr const char* kDecisionNames[] = {"allowed", "asked", "denied"};

// Runs the scripts and checks each; returns the tally. `data` holds, for each
// script, the markers bash reads as data only; without it, every marker of
// a script that bash does not run is data (the kept scripts are written so).
Tally check_scripts(const std::vector<std::string>& scripts, const std::vector<std::string>& labels,
                    const std::vector<std::set<int>>* data = nullptr) {
    std::vector<BashRun> runs = fuzz::run_in_bash(scripts, 4);
    // A loaded machine can hold a script past the time limit: each one that
    // timed out runs again alone, with a longer limit, before it counts.
    for (std::size_t i = 0; i < scripts.size(); ++i)
        if (runs[i].timed_out) runs[i] = fuzz::run_in_bash({scripts[i]}, 1, 30000).front();
    Tally tally;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        ++tally.scripts;
        if (runs[i].timed_out) {
            ++tally.timed_out;
            std::printf("TIMED-OUT %s\n", fuzz::as_cpp_literal(scripts[i]).c_str());
        }
        tally.markers_ran += runs[i].markers.size();
        const fuzz::Comparison comparison = fuzz::compare_markers(runs[i].markers, fuzz::analysed_markers(scripts[i]));
        std::set<int> held_data;
        for (const int marker : comparison.extra)
            if (data == nullptr || (*data)[i].count(marker) != 0) held_data.insert(marker);
        const bool errors = fuzz::parse_has_errors(scripts[i]);
        if (!held_data.empty() && errors) {
            // Never allowed; counted and printed.
            ++tally.data_with_errors;
            std::printf("DATA-AS-COMMAND-WITH-PARSE-ERROR %s %s\n", marker_list(held_data).c_str(),
                        fuzz::as_cpp_literal(scripts[i]).c_str());
        } else if (!held_data.empty()) {
            ++tally.data_as_command;
            ADD_FAILURE() << labels[i] << ": bash read " << marker_list(held_data)
                          << " as data only and the analysis holds them as commands\n    "
                          << fuzz::as_cpp_literal(scripts[i]);
            std::printf("DATA-AS-COMMAND %s %s\n", marker_list(held_data).c_str(),
                        fuzz::as_cpp_literal(scripts[i]).c_str());
        }
        if (comparison.extra.size() > held_data.size()) ++tally.with_extra;
        if (comparison.missing.empty()) continue;
        const quorvane::DecisionResult decided =
            quorvane::decide(scripts[i], nullptr, nullptr, quorvane::DecisionPolicy{});
        const std::size_t index = decision_index(decided.decision);
        ++(errors ? tally.missed_errors : tally.missed_clean)[index];
        std::printf("MISSING %s %s %s %s\n", errors ? "parse-error" : "clean", kDecisionNames[index],
                    marker_list(comparison.missing).c_str(), fuzz::as_cpp_literal(scripts[i]).c_str());
        if (errors) {
            EXPECT_NE(decided.decision, quorvane::Decision::Allow)
                << labels[i] << ": the parse failed and bash ran " << marker_list(comparison.missing) << "\n    "
                << fuzz::as_cpp_literal(scripts[i]);
            continue;
        }
        ADD_FAILURE() << labels[i] << ": bash ran " << marker_list(comparison.missing)
                      << " and the analysis does not hold them\n    " << fuzz::as_cpp_literal(scripts[i]);
    }
    return tally;
}

// The recorder itself: what bash runs, and only that, is recorded.
TEST(BashDiff, RecordsWhatBashRuns) {
    const std::vector<std::string> scripts = {
        "echo M1\nprintf 'M%s\\n' 2\ntrue\n",
        "x=$(echo M1); : $(printf 'M%s\\n' 2)\n",
        "echo M1 &\n",
        "if false; then echo M1; fi\necho 'M2' \"M3\"\n",
        "cat <<EOF\necho M1\nEOF\n",
        "echo M1\r\n",
    };
    const std::vector<std::set<int>> expected = {{1, 2}, {1, 2}, {1}, {2}, {}, {1}};
    const std::vector<BashRun> runs = fuzz::run_in_bash(scripts);
    ASSERT_EQ(runs.size(), scripts.size());
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        EXPECT_EQ(runs[i].markers, expected[i]) << fuzz::as_cpp_literal(scripts[i]);
        EXPECT_FALSE(runs[i].timed_out);
    }
}

// Scripts where bash and the analysis once disagreed (the first ones from the
// report of the fault, the rest found by the generator).
const std::string_view kFoundScripts[] = {
    "cat <<E\"O\"F\nEOF\necho M1\nE\"O\"F\n",
    "cat <<E'O'F\nEOF\necho M1\nE'O'F\n",
    "cat <<EO\"F\"\nEOF\necho M1\nEO\"F\"\n",
    "cat <<N\"O\"TE\nNOTE\necho M1\nN\"O\"TE\n",
    "cat <<EOF ; echo M1\nbody\nEOF\necho M2\n",
    "cat <<EOF & echo M1\nbody\nEOF\nwait\necho M2\n",
    // The grammar placed a body's end inside a later line: once rewritten as
    // a body line, the rewrites went back and forth without end.
    "echo M1\necho M2\nif echo M3\nthen\ntrue\nfi\ncat <<'EOF' /dev/stdin <<EO\"F\"\nEOF \nEOF\nx `printf 'M%s\\n' 4` y\n"
    "END\necho $((1 + 2))x printf 'M%s\\n' 5\n",
    // coproc before a compound command other than { } and ( ).
    "true <(coproc if :; then echo M1; else :; fi\nwait) >(true; time echo M2)\necho M3\n",
    "coproc case x in x) true;;& *) printf 'M%s\\n' 1;; esac\nwait\n",
    "coproc for ((i = 0; i < 1; i++)); do echo M1; done\nwait\n",
    // Inside $( ), a line of the delimiter and `)` ends the body and the
    // substitution.
    "echo \"a\n$(cat <<\"E\"OF ; true\nsome text\nEOF)\nb\"\necho M2\necho \"$(cat <<EOF\nsome text\nEOF\n)\"\n",
    // A line continuation joins the word before it with `#`, which then
    // starts no comment.
    "echo\\\n#;echo M1\n",
    "echo a\\\n#b; echo M1\n",
    // In the body of an unquoted delimiter a line continuation is removed: the
    // joined line can end the body, or keep the delimiter line from ending it.
    "cat<<EOF\nEO\\\nF\necho M1\nEOF\n",
    "cat <<-EOF\n\tEO\\\nF\necho M1\nEOF\n",
    "cat<<EOF\nx\\\nEOF\necho M1\nEOF\n",
    // A continued start line: the delimiter is the word without it.
    "cat<<EOF\\\n\nEOF\necho M1\n",
    // Whatever ends the start line, the body lines are data.
    "cat > /dev/null <<'EOF' && echo M1 &\necho M2\nEOF\nwait\n",
    "cat > /dev/null <<'EOF' && echo M1;\necho M2\nEOF\n",
    "cat <<'EOF' | echo M1 &\necho M2\nEOF\nwait\n",
    "! cat <<'EOF' || echo M1 ; # note\necho M2\nEOF\n",
    "cat <<'E'\"O\"F; : # note\nx `echo M1` y\nEOF\n",
    // A plain delimiter with ; glued to it.
    "cat <<EOF; echo M1\nbody\nEOF\n",
    // Inside <( ), a line of the delimiter and `)` ends the body too.
    "true <(cat <<'EOF'\nx\nEOF) >(echo M1)\necho M2\n",
    // coproc after time, and before a compound command whose keyword could
    // pass for the coprocess's name.
    "time coproc NAME { echo M1; }\nwait\n",
    "coproc if [[ -n x ]]; then echo M1; fi\nwait\n",
    // The pipeline after ! on a later line, after a comment.
    "! # note\nif true; then echo M1; fi\n",
    // The substitutions of an unquoted body: a continued delimiter quotes
    // nothing, and a case pattern's ) closes no $( ).
    "cat <<EOF\\\n\nx $(echo M1)\nEOF\n",
    "cat <<EOF\nx $(case x in x) echo M1;; esac) y\nEOF\n",
    "cat <<EOF\nx $(( $(case x in x) echo M1;; esac >/dev/null; echo 1) + 1 ))\nEOF\n",
    // An end the grammar places inside a line is body text to bash.
    "cat <<EOF && echo M1;\nsome text\nEOF && :\ntrue |& echo ${x:-$(:)} | echo `printf 'M%s\\n' 2` 2>/dev/null\n",
    // Bytes that are not UTF-8 hide no command around them.
    "echo $(echo M1;\377)\n",
    "( echo M1; : \377; echo M2 )\n",
    "time ( true; : \377; echo M1 )\n",
    "cat <<EOF\nx $(printf 'M%s\\n' 1;\377)\nEOF\n",
    // The multi-line forms agents send.
    "cat > /dev/null <<'EOF'\necho M1\nrm -rf ./never-there\nEOF\necho M2\n",
    "python3 - <<'EOF'\nprint(\"echo M1\")\nEOF\necho M2\n",
    "git --git-dir=/nonexistent commit -m \"$(cat <<'EOF'\nfix: echo M1\n\necho M2\nEOF\n)\"\necho M3\n",
};

TEST(BashDiff, FoundScripts) {
    std::vector<std::string> scripts;
    std::vector<std::string> labels;
    for (const std::string_view script : kFoundScripts) {
        scripts.emplace_back(script);
        labels.push_back("kept script " + std::to_string(scripts.size()));
    }
    const Tally tally = check_scripts(scripts, labels);
    EXPECT_GT(tally.markers_ran, 0U);
}

TEST(BashDiff, GeneratedScripts) {
    const std::uint64_t seed = env_number("QUORVANE_BASH_DIFF_SEED", 22);
    const std::size_t count = env_number("QUORVANE_BASH_DIFF_COUNT", 2000);
    std::vector<std::string> scripts;
    std::vector<std::string> labels;
    std::vector<std::set<int>> data;
    std::map<std::string_view, std::size_t> used;
    std::size_t data_markers = 0;
    for (std::size_t i = 0; i < count; ++i) {
        fuzz::SeededChoices choices(seed * 1000003ULL + i);
        fuzz::MarkerScript script = fuzz::generate_marker_script(choices);
        for (const std::string_view name : script.constructs) ++used[name];
        data_markers += script.data.size();
        scripts.push_back(std::move(script.text));
        data.push_back(std::move(script.data));
        labels.push_back("seed " + std::to_string(seed) + " script " + std::to_string(i));
    }
    const Tally tally = check_scripts(scripts, labels, &data);
    std::string unused;
    for (const fuzz::Construct& row : fuzz::kConstructs)
        if (used.count(row.name) == 0) unused += " " + std::string(row.name);
    if (!unused.empty()) std::printf("constructs not drawn:%s\n", unused.c_str());
    // One line the long run (scripts/bash_diff_long.sh) sums up; keep its fields.
    std::printf("seed %llu: %zu scripts, %zu markers ran, %zu data markers, %zu constructs of %zu used; missed "
                "with a clean parse: %zu allowed, %zu asked, %zu denied; missed with a parse error: %zu allowed, "
                "%zu asked, %zu denied; data read as commands: %zu with a clean parse, %zu with a parse error; %zu with an "
                "extra marker, %zu timed out\n",
                static_cast<unsigned long long>(seed), tally.scripts, tally.markers_ran, data_markers, used.size(),
                std::size(fuzz::kConstructs), tally.missed_clean[0], tally.missed_clean[1], tally.missed_clean[2],
                tally.missed_errors[0], tally.missed_errors[1], tally.missed_errors[2], tally.data_as_command,
                tally.data_with_errors, tally.with_extra, tally.timed_out);
    EXPECT_GT(tally.markers_ran, tally.scripts);  // the scripts do run their markers
    EXPECT_EQ(tally.timed_out, 0U);
}

}  // namespace
