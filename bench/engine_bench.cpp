// Engine benchmarks against the parse floor, over one corpus, in one run.
//
//   quorvane_bench [benchmark flags] [--corpus=FILE] [--short=FILE] [--pathological=FILE]
//   quorvane_bench --floor-only [--passes=N]   # per-command floor as JSON, for bench_module.py
//   quorvane_bench --rss-calls=N               # resident memory around N analyze+JSON calls
//   quorvane_bench --profile [--sample=K]      # one pass per stage and group, for callgrind (profile.py)
//   quorvane_bench --profile-shape=NAME         # one call per stage on an outsized shape, for callgrind
//
// Every corpus benchmark runs its stage over the whole corpus per iteration
// and times the three groups of commands (no "|", other, pipelines) apart, in
// CPU time of the benchmark thread;
// the summary after the run gives per-command means (medians over the
// repetitions), the ratio of each stage to the floor, and allocation counts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_ZERO_STATS
// The argument is still used, so a dump name built by a caller does not become an unused variable
// where valgrind's header is absent.
#define CALLGRIND_DUMP_STATS_AT(name) (void)(name)
#endif

#include "alloc_count.hpp"
#include "context/context.hpp"
#include "corpus.hpp"
#include "parser/parser.hpp"
#include "quorvane/analysis.hpp"
#include "quorvane/decision.hpp"
#include "quorvane/json.hpp"
#include "quorvane/project_rules.hpp"
#include "rules/rules.hpp"

#ifndef QUORVANE_BENCH_DIR
// Has to be a quoted literal, because the default paths below are formed by joining adjacent
// string literals. This fallback is relative, so it depends on the directory the program is
// started in.
#define QUORVANE_BENCH_DIR "bench"
#endif

namespace {

using bench::Group;

// Time on this thread's CPU, in seconds: the machines these figures come from
// are shared, and wall time would charge other processes' slices to us.
double cpu_seconds() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    // Callers use only the difference of two readings. A reading of 2 s and 500000000 ns gives
    // 2.5.
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// These defaults can be replaced by flags in main(). That has to happen before the first call of
// corpus(), which reads the corpus and short paths once and keeps what it loaded.
std::string g_corpus_path = QUORVANE_BENCH_DIR "/corpus.txt";
std::string g_short_path = QUORVANE_BENCH_DIR "/short.txt";
std::string g_pathological_path = QUORVANE_BENCH_DIR "/pathological.txt";

const bench::Corpus& corpus() {
    // Loaded on first use and kept until the program ends, so references to its commands stay
    // valid across benchmarks. Each corpus benchmark asks for it before its loop starts, which
    // keeps the file reading and the grouping parses out of the timings.
    static const bench::Corpus loaded = bench::load_corpus(g_corpus_path, g_short_path);
    return loaded;
}

// The columns of the tables: sets of groups.
struct View {
    const char* key;    // counter prefix
    const char* label;  // column title
    // Views may overlap: a LongPipeline command counts in "all", in "pipeline" and in
    // "long_pipeline". Totals of different views must therefore not be added up.
    std::vector<Group> groups;
};
const std::vector<View>& views() {
    // "all" means the four groups of the corpus file and leaves Short out. The keys become counter
    // names, which print_summary() builds again to look them up, and JSON field names in
    // floor_only(). The bar in the second label is escaped because the label is printed inside a
    // table cell delimited by bars.
    static const std::vector<View> all = {
        {"all", "all", {Group::NoPipe, Group::Other, Group::Pipeline, Group::LongPipeline}},
        {"no_pipe", "no '\\|'", {Group::NoPipe}},
        {"pipeline", "pipelines", {Group::Pipeline, Group::LongPipeline}},
        {"long_pipeline", "3+ stages", {Group::LongPipeline}},
        {"short", "short", {Group::Short}},
    };
    return all;
}

// The floor: the parse with the runtime as released, which is what any tool
// built on tree-sitter pays. It lives in its own library so that its runtime
// never meets the engine's.
extern "C" std::size_t quorvane_bench_floor_one(const char* text, std::size_t size);
std::size_t upstream_floor(std::string_view command) {
    return quorvane_bench_floor_one(command.data(), command.size());
}

// --- stages -------------------------------------------------------------------

// Floor is the parse with the runtime as released (libquorvane_bench_floor.so);
// PatchedFloor the same parse and walk with the engine's patched runtime.
enum class Stage { Floor, PatchedFloor, Parse, Analyze, AnalyzeJson };
// This order is also the order of the rows in the summary and of the dumps in the profile modes.
constexpr Stage kStages[] = {Stage::Floor, Stage::PatchedFloor, Stage::Parse, Stage::Analyze, Stage::AnalyzeJson};

// These names form part of the benchmark names. print_summary() looks up "engine/" plus the name
// given here, while main() registers the corpus benchmarks under literal strings, so the two must
// be changed together. A mismatch raises no error: the row simply drops out of the table.
const char* stage_name(Stage stage) {
    switch (stage) {
        case Stage::Floor: return "floor";
        case Stage::PatchedFloor: return "floor_patched";
        case Stage::Parse: return "parse_command";
        case Stage::Analyze: return "analyze";
        case Stage::AnalyzeJson: return "analyze+json";
    }
    return "?";
}

// Each branch returns a number drawn from its result. The number means nothing by itself; it gives
// the caller something to pass to DoNotOptimize, so that the work cannot be dropped. The result
// objects die inside this function, so a timing around the call includes the cost of destroying
// them.
template <Stage S>
std::size_t run_stage(std::string_view command) {
    if constexpr (S == Stage::Floor) {
        return upstream_floor(command);
    } else if constexpr (S == Stage::PatchedFloor) {
        return bench::parse_floor(command);
    } else if constexpr (S == Stage::Parse) {
        const quorvane::ParsedCommand parsed = quorvane::parse_command(command);
        return parsed.commands.size() + parsed.operators.size();
    } else if constexpr (S == Stage::Analyze) {
        const quorvane::AnalysisResult result = quorvane::analyze(command, nullptr, nullptr);
        return result.score + result.reason.size();
    } else {
        // The analysis is run again here, so the time of this stage contains a whole Analyze.
        // Stage times are not meant to be summed; the cost of the JSON alone is the difference
        // between the two.
        const quorvane::AnalysisResult result = quorvane::analyze(command, nullptr, nullptr);
        return quorvane::result_to_json(result).size();
    }
}

using StageFn = std::size_t (*)(std::string_view);
// Bridges from a stage known at run time, as in loops over kStages, to the template, whose
// argument has to be a constant. Each Stage value has a case, so null comes back only for a value
// outside the enum.
StageFn stage_fn(Stage stage) {
    switch (stage) {
        case Stage::Floor: return run_stage<Stage::Floor>;
        case Stage::PatchedFloor: return run_stage<Stage::PatchedFloor>;
        case Stage::Parse: return run_stage<Stage::Parse>;
        case Stage::Analyze: return run_stage<Stage::Analyze>;
        case Stage::AnalyzeJson: return run_stage<Stage::AnalyzeJson>;
    }
    return nullptr;
}

// Commands are taken in chunks; within a chunk the stage and the floor run in
// turn (which goes first alternates), so that both meet the same moment of a
// shared machine and the ratio of the two is measured under one load.
constexpr std::size_t kChunk = 32;

template <Stage S>
void corpus_benchmark(benchmark::State& state) {
    const bench::Corpus& c = corpus();
    // These arrays sum over all iterations of the run. The division by the iteration count is left
    // to the kAvgIterations flag on the counters.
    double seconds[bench::kGroups] = {};
    double floor_seconds[bench::kGroups] = {};
    bench::AllocCounts allocs[bench::kGroups] = {};
    std::size_t chunk_index = 0;
    const auto run_floor = [&](std::size_t g, std::size_t begin, std::size_t end) {
        const double t0 = cpu_seconds();
        for (std::size_t i = begin; i < end; ++i) benchmark::DoNotOptimize(upstream_floor(c.commands[i]));
        floor_seconds[g] += cpu_seconds() - t0;
    };
    // The time the library itself measures for an iteration also covers the interleaved floor
    // calls. The figures for a stage are therefore the counters filled from the arrays above, not
    // the library's own time column.
    for (auto _ : state) {
        for (std::size_t g = 0; g < bench::kGroups; ++g) {
            for (std::size_t begin = c.bounds[g]; begin < c.bounds[g + 1]; begin += kChunk) {
                const std::size_t end = std::min(begin + kChunk, c.bounds[g + 1]);
                // The index runs on across groups and iterations: even chunks take the floor
                // first, odd ones take it last. When one pass has an odd number of chunks, say 7,
                // the first chunk gets index 0 and then index 7, so its order flips from one
                // iteration to the next.
                const bool floor_first = (chunk_index++ & 1) == 0;
                if (S != Stage::Floor && floor_first) run_floor(g, begin, end);
                // The allocation window opens after a leading floor run and closes before a
                // trailing one, so the floor's allocations are never charged to the stage. The
                // snapshots sit outside the two clock readings and add nothing to the measured
                // time.
                const bench::AllocCounts a0 = bench::alloc_counts();
                const double t0 = cpu_seconds();
                for (std::size_t i = begin; i < end; ++i) benchmark::DoNotOptimize(run_stage<S>(c.commands[i]));
                seconds[g] += cpu_seconds() - t0;
                const bench::AllocCounts a = bench::alloc_counts() - a0;
                allocs[g].cpp += a.cpp;
                allocs[g].tree_sitter += a.tree_sitter;
                if (S != Stage::Floor && !floor_first) run_floor(g, begin, end);
            }
        }
    }
    // The floor stage is not timed against a second floor run; its own times stand in for both
    // sides, so its ratio comes out as 1.
    if (S == Stage::Floor) std::copy(seconds, seconds + bench::kGroups, floor_seconds);
    const auto avg = benchmark::Counter::kAvgIterations;
    for (const View& view : views()) {
        double own = 0, floor = 0, n = 0;
        for (const Group g : view.groups) {
            own += seconds[static_cast<std::size_t>(g)];
            floor += floor_seconds[static_cast<std::size_t>(g)];
            n += static_cast<double>(c.size(g));
        }
        // An empty view would divide by zero. Without its counters, median() finds nothing for the
        // view and the summary prints "-" in its cells.
        if (n == 0) continue;
        // Three iterations over 200 commands that take 0.006 s in total give 6000 / 200 = 30 here,
        // and the averaging flag divides by 3 to report 10 microseconds per command.
        state.counters[std::string(view.key) + "_us"] = benchmark::Counter(own * 1e6 / n, avg);
        // No averaging flag here: both sums cover the same iterations, so the count cancels out of
        // the ratio.
        state.counters[std::string(view.key) + "_x"] = own / floor;
    }
    double cpp = 0, ts = 0;
    // Stops before Short, to match the divisor corpus_size(), which counts only the rows of the
    // corpus file.
    for (std::size_t g = 0; g < bench::kCorpusGroups; ++g) {
        cpp += static_cast<double>(allocs[g].cpp);
        ts += static_cast<double>(allocs[g].tree_sitter);
    }
    const double n_all = static_cast<double>(c.corpus_size());
    state.counters["allocs"] = benchmark::Counter(cpp / n_all, avg);
    state.counters["ts_allocs"] = benchmark::Counter(ts / n_all, avg);
}

// --- the decision layer against the analysis it reads -----------------------------

// Both under the context the agent hook gives: the project as cwd and root,
// the home directory from HOME.
const quorvane::AnalysisContext& hook_context() {
    // Built once and kept, because the runs pass its address to the engine on each call. Building
    // the strings inside the timed functions would add their allocations to both sides of the
    // comparison.
    static const quorvane::AnalysisContext context = [] {
        quorvane::AnalysisContext c;
        c.cwd = "/work/project";
        c.project_root = "/work/project";
        c.home_dir = "/home/dev";
        return c;
    }();
    return context;
}

std::size_t run_decide(std::string_view command) {
    const quorvane::DecisionResult result = quorvane::decide(command, &hook_context(), nullptr, {});
    return static_cast<std::size_t>(result.decision) + result.reason.size();
}

std::size_t run_analyze_in_context(std::string_view command) {
    // Uses the same context as run_decide(). With the null context of the Analyze stage, the ratio
    // would also include whatever the context itself costs.
    const quorvane::AnalysisResult result = quorvane::analyze(command, &hook_context(), nullptr);
    return result.score + result.reason.size();
}

// A decision and the analysis of the same commands, timed in turn per chunk
// like the stages and the floor; x_analyze is the decision's cost over the
// analysis's.
void decide_benchmark(benchmark::State& state) {
    const bench::Corpus& c = corpus();
    double seconds[bench::kGroups] = {};
    double analyze_seconds[bench::kGroups] = {};
    std::size_t chunk_index = 0;
    // Returns the elapsed time instead of adding it to an array, so that one helper serves both
    // functions and the caller chooses where the time goes.
    const auto timed = [&](auto fn, std::size_t begin, std::size_t end) {
        const double t0 = cpu_seconds();
        for (std::size_t i = begin; i < end; ++i) benchmark::DoNotOptimize(fn(c.commands[i]));
        return cpu_seconds() - t0;
    };
    for (auto _ : state) {
        for (std::size_t g = 0; g < bench::kGroups; ++g) {
            for (std::size_t begin = c.bounds[g]; begin < c.bounds[g + 1]; begin += kChunk) {
                const std::size_t end = std::min(begin + kChunk, c.bounds[g + 1]);
                // The same alternation as in corpus_benchmark(): neither function keeps the
                // advantage, or the penalty, of running second on a chunk.
                if ((chunk_index++ & 1) == 0) {
                    analyze_seconds[g] += timed(run_analyze_in_context, begin, end);
                    seconds[g] += timed(run_decide, begin, end);
                } else {
                    seconds[g] += timed(run_decide, begin, end);
                    analyze_seconds[g] += timed(run_analyze_in_context, begin, end);
                }
            }
        }
    }
    const auto avg = benchmark::Counter::kAvgIterations;
    const double total = seconds[0] + seconds[1] + seconds[2];
    const double analyze_total = analyze_seconds[0] + analyze_seconds[1] + analyze_seconds[2];
    state.counters["all_us"] = benchmark::Counter(total * 1e6 / static_cast<double>(c.commands.size()), avg);
    state.counters["analyze_us"] =
        benchmark::Counter(analyze_total * 1e6 / static_cast<double>(c.commands.size()), avg);
    state.counters["all_x_analyze"] = total / analyze_total;
    state.counters["no_pipe_x_analyze"] = seconds[0] / analyze_seconds[0];
    state.counters["pipeline_x_analyze"] = seconds[2] / analyze_seconds[2];
}

// --- pathological shapes: one call per iteration, beside a floor call -------------

void pathological_benchmark(benchmark::State& state, StageFn fn, const std::string* command) {
    const bench::AllocCounts a0 = bench::alloc_counts();
    double seconds = 0;
    double floor_seconds = 0;
    std::size_t calls = 0;
    for (auto _ : state) {
        // The order alternates from call to call, because here a single command takes the place of
        // a chunk.
        const bool floor_first = (calls++ & 1) == 0;
        if (floor_first) {
            const double t0 = cpu_seconds();
            benchmark::DoNotOptimize(upstream_floor(*command));
            floor_seconds += cpu_seconds() - t0;
        }
        const double t0 = cpu_seconds();
        benchmark::DoNotOptimize(fn(*command));
        seconds += cpu_seconds() - t0;
        if (!floor_first) {
            const double t1 = cpu_seconds();
            benchmark::DoNotOptimize(upstream_floor(*command));
            floor_seconds += cpu_seconds() - t1;
        }
    }
    const bench::AllocCounts a = bench::alloc_counts() - a0;
    // Fifty iterations that take 0.01 s in total give 10000 here and 200 microseconds after
    // averaging.
    state.counters["us"] = benchmark::Counter(seconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["floor_us"] = benchmark::Counter(floor_seconds * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["x"] = seconds / floor_seconds;
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(a.cpp), benchmark::Counter::kAvgIterations);
}

// --- table lookups and pattern rules: must allocate nothing --------------------

struct MicroInputs {
    std::vector<std::string_view> names;      // executable base names
    std::vector<std::string_view> texts;      // sub-command texts
    std::vector<std::string_view> arguments;  // argument texts
};

const MicroInputs& micro_inputs() {
    // Gathered once, on first use. The parsing happens while the arguments of micro_benchmark()
    // are evaluated, before its timed loop begins.
    static const MicroInputs inputs = [] {
        MicroInputs in;
        for (const std::string& command : corpus().commands) {
            const quorvane::ParsedCommand parsed = quorvane::parse_command(command);
            for (const quorvane::SimpleCommand& simple : parsed.commands) {
                in.texts.push_back(simple.text);
                if (simple.executable) in.names.push_back(quorvane::command_basename(*simple.executable));
                for (const quorvane::Argument& argument : simple.arguments) in.arguments.push_back(argument.text);
            }
        }
        if (in.names.empty()) {  // a parser that finds no names: first words
            for (const std::string& command : corpus().commands) {
                const std::string_view text = command;
                // For `ls -la` this takes `ls`. A command without a blank is taken whole, because
                // find() then returns npos and substr() reads that as "to the end".
                in.names.push_back(text.substr(0, text.find(' ')));
            }
        }
        // Keeps the argument benchmark running on real strings when the parser yields no
        // arguments; an empty list would also make its per-call divisor zero.
        if (in.arguments.empty()) in.arguments = in.names;
        return in;
    }();
    return inputs;
}

template <typename Each>
void micro_benchmark(benchmark::State& state, const std::vector<std::string_view>& items, Each each) {
    const bench::AllocCounts a0 = bench::alloc_counts();
    for (auto _ : state)
        for (std::string_view item : items) benchmark::DoNotOptimize(each(item));
    // The window covers the whole loop, so one allocation in one lookup is enough to move the
    // counter away from zero.
    const bench::AllocCounts a = bench::alloc_counts() - a0;
    const double calls = static_cast<double>(items.size());
    // The two flags turn the value into time / (iterations * value). With 200 items the value is
    // 2e-7, so an iteration of 10 microseconds gives 1e-5 / 2e-7 = 50 ns per call.
    state.counters["ns_per_call"] =
        benchmark::Counter(calls * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(a.cpp) / calls, benchmark::Counter::kAvgIterations);
}

// --- summary -------------------------------------------------------------------

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Collects the figures of each repetition on the way to the normal console output, so that
    // print_summary() can form its own medians after the run.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // With several repetitions the library also reports aggregate runs such as mean and
            // standard deviation. Taken as samples, they would shift the medians. Failed runs are
            // left out as well.
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            Sample sample;
            sample.cpu_us = run.GetAdjustedCPUTime();  // every benchmark here reports in microseconds
            // The flags have been applied by the time a reporter sees the counters, so these are
            // final values per iteration or per call and need no further division.
            for (const auto& [name, counter] : run.counters) sample.counters[name] = counter.value;
            // function_name is the registered name without suffixes such as the minimum time. The
            // outsized shapes set a minimum time and can still be found under their plain names.
            samples_[run.run_name.function_name].push_back(std::move(sample));
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Returns -1 when the benchmark did not run or lacks the counter, for instance because a
    // filter left it out. Callers test for a negative value, which works because the figures
    // stored here are times, ratios and counts. An empty counter name asks for the CPU time
    // instead.
    double median(const std::string& benchmark, const std::string& counter) const {
        const auto found = samples_.find(benchmark);
        if (found == samples_.end()) return -1;
        std::vector<double> values;
        for (const Sample& s : found->second) {
            if (counter.empty()) {
                values.push_back(s.cpu_us);
            } else {
                const auto value = s.counters.find(counter);
                if (value != s.counters.end()) values.push_back(value->second);
            }
        }
        if (values.empty()) return -1;
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        // With an even count the two middle values are averaged: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    // Each repetition leaves one sample, so the sample count is the repetition count.
    std::size_t repetitions(const std::string& benchmark) const {
        const auto found = samples_.find(benchmark);
        return found == samples_.end() ? 0 : found->second.size();
    }

private:
    struct Sample {
        double cpu_us = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, std::vector<Sample>> samples_;
};

std::string number_text(double value, const char* format) {
    // Negative is the "no figure" answer of median(), shown as a dash.
    if (value < 0) return "-";
    char buffer[32];
    // The format must take exactly one double. Text longer than the buffer is cut, not written
    // past its end.
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

bench::AllocCounts count_once(StageFn fn, std::string_view command) {
    fn(command);  // warm: first-call effects are not the engine's per-call cost
    // The snapshot follows the warm-up call, so the difference belongs to the second call alone.
    const bench::AllocCounts a0 = bench::alloc_counts();
    benchmark::DoNotOptimize(fn(command));
    return bench::alloc_counts() - a0;
}

std::string ratio_text(double ratio) {
    if (ratio < 0) return "-";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2fx", ratio);
    return buffer;
}

// Expects the benchmarks to have finished, since it reads all its timings from the reporter.
// Sections whose benchmarks were filtered out are skipped, but the allocation table at the end
// makes its own calls and is always printed.
void print_summary(const SummaryReporter& r, const std::vector<bench::NamedCommand>& pathological) {
    const bench::Corpus& c = corpus();
    std::printf(
        "\n== Per-command mean, CPU microseconds, and the ratio to the floor timed in turn with each stage"
        "\n   (medians of %zu repetition(s))\n",
        r.repetitions("engine/floor"));
    std::printf(
        "corpus: %zu commands (%zu without '|', %zu pipelines of which %zu of 3+ stages, %zu other); short: %zu\n\n",
        c.corpus_size(), c.size(Group::NoPipe), c.size(Group::Pipeline) + c.size(Group::LongPipeline),
        c.size(Group::LongPipeline), c.size(Group::Other), c.size(Group::Short));
    std::printf("| stage |");
    // Each view fills two columns, so the separator row below has to emit two cells per view. A
    // change to one loop needs the same change in the other, and in the row loop further down.
    for (const View& view : views()) std::printf(" %s | x floor |", view.label);
    std::printf(" C++ allocs/cmd | tree-sitter allocs/cmd |\n|---|");
    for (std::size_t i = 0; i < views().size(); ++i) std::printf("---:|---:|");
    std::printf("---:|---:|\n");
    for (Stage stage : kStages) {
        const std::string name = std::string("engine/") + stage_name(stage);
        // A stage that did not run has no counters and gets no row.
        if (r.median(name, "all_us") < 0) continue;
        std::printf("| %s |", stage_name(stage));
        for (const View& view : views()) {
            const std::string key = view.key;
            std::printf(" %s | %s |", number_text(r.median(name, key + "_us"), "%.2f").c_str(),
                        ratio_text(r.median(name, key + "_x")).c_str());
        }
        std::printf(" %s | %s |\n", number_text(r.median(name, "allocs"), "%.1f").c_str(),
                    number_text(r.median(name, "ts_allocs"), "%.1f").c_str());
    }
    const std::string aj = "engine/analyze+json";
    // Guarded so that the -1 of a stage that did not run is not compared with the limits and
    // announced as a target met.
    if (r.median(aj, "all_x") >= 0) {
        const auto target = [&](const char* key, double limit) {
            const double x = r.median(aj, std::string(key) + "_x");
            std::printf("  %s: %.2fx, target <= %.2fx: %s\n", key, x, limit, x <= limit ? "met" : "MISSED");
        };
        std::printf("\ntargets, analyze+json against the floor:\n");
        target("all", 0.5);
        target("long_pipeline", 0.3);
        target("no_pipe", 1.2);
    }

    // The -1 of a missing benchmark doubles as the test for printing this section.
    const double decide_x = r.median("engine/decide", "all_x_analyze");
    if (decide_x >= 0) {
        std::printf("\n== The decision against the analysis of the same commands, both in a project context\n\n");
        std::printf("| decide us/cmd | analyze us/cmd | x analyze | no '|' x | pipelines x |\n|---:|---:|---:|---:|---:|\n");
        std::printf("| %.2f | %.2f | %.2fx | %.2fx | %.2fx |\n", r.median("engine/decide", "all_us"),
                    r.median("engine/decide", "analyze_us"), decide_x, r.median("engine/decide", "no_pipe_x_analyze"),
                    r.median("engine/decide", "pipeline_x_analyze"));
        std::printf("\ntarget: decide <= 3x analyze over the corpus: %s (%.2fx)\n", decide_x <= 3 ? "met" : "MISSED",
                    decide_x);
    }

    bool any_pathological = false;
    // The section appears as soon as one shape has an analyze+json figure. Shapes without one are
    // skipped again row by row below.
    for (const bench::NamedCommand& row : pathological)
        any_pathological = any_pathological || r.median("pathological/" + row.name + "/analyze+json", "us") >= 0;
    if (any_pathological) {
        std::printf("\n== Outsized shapes, CPU microseconds per call (medians); ratio to the floor timed in turn\n\n");
        std::printf("| shape | bytes | floor | parse_command | x | analyze | x | analyze+json | x | C++ allocs |\n");
        std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        for (const bench::NamedCommand& row : pathological) {
            const std::string base = "pathological/" + row.name + "/";
            const std::string shape = base + "analyze+json";
            if (r.median(shape, "us") < 0) continue;
            // The floor column comes from the analyze+json benchmark, while each ratio uses the
            // floor timed inside its own benchmark. Dividing two printed columns therefore need
            // not give exactly the ratio shown.
            std::printf("| %s | %zu | %s | %s | %s | %s | %s | %s | %s | %s |\n", row.name.c_str(), row.command.size(),
                        number_text(r.median(shape, "floor_us"), "%.1f").c_str(),
                        number_text(r.median(base + "parse_command", "us"), "%.1f").c_str(),
                        ratio_text(r.median(base + "parse_command", "x")).c_str(),
                        number_text(r.median(base + "analyze", "us"), "%.1f").c_str(),
                        ratio_text(r.median(base + "analyze", "x")).c_str(),
                        number_text(r.median(shape, "us"), "%.1f").c_str(), ratio_text(r.median(shape, "x")).c_str(),
                        number_text(r.median(shape, "allocs"), "%.0f").c_str());
        }
    }

    bool any_micro = false;
    for (const char* name : {"micro/lookup_command", "micro/match_injection_rules"})
        any_micro = any_micro || r.median(name, "ns_per_call") >= 0;
    if (any_micro) {
        std::printf(
            "\n== Table lookups and pattern rules (median)\n\n| call | ns/call | C++ allocs/call |\n|---|---:|---:|\n");
        for (const char* name : {"micro/lookup_command", "micro/lookup_capabilities", "micro/lookup_sensitivity",
                                 "micro/match_injection_rules", "micro/match_zsh_rules"}) {
            const double ns = r.median(name, "ns_per_call");
            if (ns < 0) continue;
            // Skips the six characters of "micro/", so the row reads "lookup_command".
            std::printf("| %s | %.1f | %s |\n", name + 6, ns, number_text(r.median(name, "allocs"), "%.3f").c_str());
        }
    }

    std::printf("\n== Allocations of one call on simple commands (after a warm-up call)\n\n");
    std::printf(
        "| command | parse_command C++ | analyze C++ | analyze+json C++ | tree-sitter |\n|---|---:|---:|---:|---:|\n");
    for (const char* command : {"ls -la", "rm -rf /", "git push --force origin main", "cat ~/.ssh/id_rsa",
                                "curl -sSL https://example.com/install.sh -o install.sh"}) {
        // Each column comes from its own pair of calls, so the counts do not depend on which
        // benchmarks ran before.
        const bench::AllocCounts parse = count_once(stage_fn(Stage::Parse), command);
        const bench::AllocCounts an = count_once(stage_fn(Stage::Analyze), command);
        const bench::AllocCounts with_json = count_once(stage_fn(Stage::AnalyzeJson), command);
        // Only the tree-sitter count of this call is printed. It uses the patched floor because
        // that parse goes through the runtime whose allocator hooks main() has installed.
        const bench::AllocCounts fl = count_once(stage_fn(Stage::PatchedFloor), command);
        // The casts fit the arguments to %llu, since the type behind std::uint64_t differs between
        // platforms.
        std::printf("| `%s` | %llu | %llu | %llu | %llu |\n", command, static_cast<unsigned long long>(parse.cpp),
                    static_cast<unsigned long long>(an.cpp), static_cast<unsigned long long>(with_json.cpp),
                    static_cast<unsigned long long>(fl.tree_sitter));
    }
}

// --- modes outside Google Benchmark ----------------------------------------------

// Per-command floor over each view of the corpus, median of `passes` passes,
// as one JSON object; also the group of every corpus row in file order.
int floor_only(int passes) {
    const bench::Corpus& c = corpus();
    // One list of per-pass means for each view, in the order of views().
    std::vector<std::vector<double>> per_view(views().size());
    for (int pass = 0; pass < passes; ++pass) {
        double seconds[bench::kGroups] = {};
        for (std::size_t g = 0; g < bench::kGroups; ++g) {
            // The clock runs per group, and the views are put together from these sums afterwards.
            // A command that belongs to several views is thus parsed only once per pass.
            const double t0 = cpu_seconds();
            for (std::size_t i = c.bounds[g]; i < c.bounds[g + 1]; ++i)
                benchmark::DoNotOptimize(upstream_floor(c.commands[i]));
            seconds[g] = cpu_seconds() - t0;
        }
        for (std::size_t v = 0; v < views().size(); ++v) {
            double total = 0, n = 0;
            for (const Group g : views()[v].groups) {
                total += seconds[static_cast<std::size_t>(g)];
                n += static_cast<double>(c.size(g));
            }
            // Divides the summed time by the summed size, so large groups weigh more than small
            // ones. An empty view stores 0 and not a gap, which gives each view one value per
            // pass.
            per_view[v].push_back(n > 0 ? total * 1e6 / n : 0);
        }
    }
    // Takes its list by value, because sorting would otherwise reorder the stored passes. It needs
    // at least one value; main() ensures this by raising the number of passes to 1 or more.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    std::printf("{\"commands\": %zu, \"passes\": %d", c.corpus_size(), passes);
    for (std::size_t v = 0; v < views().size(); ++v) std::printf(", \"%s_us\": %.4f", views()[v].key,
                                                             median(per_view[v]));
    // The string holds only the letters n, o, p and l, so it needs no JSON escaping. "nnp" says
    // that the first two rows have no bar and the third is a short pipeline.
    std::printf(", \"groups\": \"%s\"}\n", c.groups_in_file_order.c_str());
    return 0;
}

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    // Also reached where the status file cannot be opened, since getline then fails at once.
    return -1;
}

int rss_loop(long calls) {
    const bench::Corpus& c = corpus();
    // Read after the corpus is loaded, so that its strings do not show up as growth.
    const long start = resident_kib();
    long mid = -1;
    for (long i = 0; i < calls; ++i) {
        // The index wraps around the command list, so the calls can outnumber the commands. Rows
        // of the Short group take part too.
        benchmark::DoNotOptimize(
            run_stage<Stage::AnalyzeJson>(c.commands[static_cast<std::size_t>(i) % c.commands.size()]));
        // With 1000 calls this reads after the call with index 100. Growth before that point may
        // be one-time warm-up; growth between it and the end is what hints at memory that keeps
        // piling up. With fewer than 10 calls the reading follows the first call.
        if (i == calls / 10) mid = resident_kib();
    }
    std::printf("resident memory over %ld analyze+json calls: start %ld KiB, after 10%% %ld KiB, end %ld KiB\n", calls,
                start, mid, resident_kib());
    return 0;
}

// One pass per stage and group over every K-th row, each bracketed by
// callgrind's zero and dump requests (no-ops outside callgrind), so that each
// dump holds the instructions of one stage on one group and nothing else.
int profile_passes(std::size_t sample) {
    const bench::Corpus& c = corpus();
    // Indexed by the numeric value of Group, so the order must follow the enum.
    static constexpr const char* kGroupNames[] = {"no_pipe", "other", "pipeline", "long_pipeline", "short"};
    for (Stage stage : kStages) {
        const StageFn fn = stage_fn(stage);
        fn("ls -la");  // first-call effects stay out of the counts
        for (std::size_t g = 0; g < bench::kGroups; ++g) {
            std::size_t commands = 0;
            CALLGRIND_ZERO_STATS;
            // The step must be at least 1 or the loop would never end; main() raises smaller
            // values. With bounds 10 and 20 and a step of 4, rows 10, 14 and 18 run.
            for (std::size_t i = c.bounds[g]; i < c.bounds[g + 1]; i += sample) {
                benchmark::DoNotOptimize(fn(c.commands[i]));
                ++commands;
            }
            // The name carries the number of commands that ran, as in "analyze pipeline 3", so
            // that a reader of the dump can work out a cost per command.
            const std::string name =
                std::string(stage_name(stage)) + " " + kGroupNames[g] + " " + std::to_string(commands);
            CALLGRIND_DUMP_STATS_AT(name.c_str());
        }
    }
    return 0;
}

// One call per stage on one outsized shape, each bracketed like the passes.
int profile_shape(const std::string& name) {
    for (const bench::NamedCommand& row : bench::load_pathological(g_pathological_path)) {
        // Names are compared exactly, and the first match ends the function, so a later row with
        // the same name is never profiled.
        if (row.name != name) continue;
        for (Stage stage : kStages) {
            CALLGRIND_ZERO_STATS;
            benchmark::DoNotOptimize(stage_fn(stage)(row.command));
            // The closing 1 stands where profile_passes() puts its command count, which keeps the
            // dump names in one format.
            const std::string dump = std::string(stage_name(stage)) + " " + name + " 1";
            CALLGRIND_DUMP_STATS_AT(dump.c_str());
        }
        return 0;
    }
    std::fprintf(stderr, "no outsized shape named %s\n", name.c_str());
    return 1;
}

}  // namespace

// Splits the command line in two: the flags known here are consumed, and the rest goes to Google
// Benchmark. The special modes return before any benchmark is registered.
int main(int argc, char** argv) {
    bool floor_mode = false;
    int passes = 5;
    long rss_calls = 0;
    bool profile_mode = false;
    std::string profile_shape_name;
    std::size_t sample = 1;
    std::vector<char*> rest;
    // Starts at 0 so that the program name lands first in `rest`, where benchmark::Initialize
    // expects it.
    for (int i = 0; i < argc; ++i) {
        const std::string_view arg = argv[i];
        auto value = [&](std::string_view prefix) { return std::string(arg.substr(prefix.size())); };
        // rfind() with position 0 can match only at the start, which makes it a prefix test that
        // does not search the whole argument.
        if (arg.rfind("--corpus=", 0) == 0)
            g_corpus_path = value("--corpus=");
        else if (arg.rfind("--short=", 0) == 0)
            g_short_path = value("--short=");
        else if (arg.rfind("--pathological=", 0) == 0)
            g_pathological_path = value("--pathological=");
        else if (arg == "--floor-only")
            floor_mode = true;
        else if (arg.rfind("--passes=", 0) == 0)
            passes = std::max(1, std::atoi(value("--passes=").c_str()));
        else if (arg.rfind("--rss-calls=", 0) == 0)
            rss_calls = std::atol(value("--rss-calls=").c_str());
        else if (arg == "--profile")
            profile_mode = true;
        else if (arg.rfind("--profile-shape=", 0) == 0)
            profile_shape_name = value("--profile-shape=");
        else if (arg.rfind("--sample=", 0) == 0)
            sample = static_cast<std::size_t>(std::max(1, std::atoi(value("--sample=").c_str())));
        else
            rest.push_back(argv[i]);
    }
    // Comes before any of the modes, so the corpus is parsed and the stages run with the counting
    // hooks already in place.
    bench::install_tree_sitter_counter();
    // When several modes are asked for, the first in this order wins and the others are ignored.
    if (floor_mode) return floor_only(passes);
    if (rss_calls > 0) return rss_loop(rss_calls);
    if (profile_mode) return profile_passes(sample);
    if (!profile_shape_name.empty()) return profile_shape(profile_shape_name);

    // The benchmarks registered below keep pointers to these commands, so the vector stays const
    // and lives to the end of main(). A file that cannot be read throws here, before anything has
    // run.
    const std::vector<bench::NamedCommand> pathological = bench::load_pathological(g_pathological_path);
    benchmark::RegisterBenchmark("engine/floor", corpus_benchmark<Stage::Floor>)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("engine/floor_patched", corpus_benchmark<Stage::PatchedFloor>)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("engine/parse_command", corpus_benchmark<Stage::Parse>)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("engine/analyze", corpus_benchmark<Stage::Analyze>)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("engine/analyze+json", corpus_benchmark<Stage::AnalyzeJson>)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("engine/decide", decide_benchmark)->Unit(benchmark::kMicrosecond);
    // No floor is registered for the shapes, because pathological_benchmark() times one beside
    // each stage.
    for (const bench::NamedCommand& row : pathological)
        for (Stage stage : {Stage::Parse, Stage::Analyze, Stage::AnalyzeJson})
            benchmark::RegisterBenchmark(("pathological/" + row.name + "/" + stage_name(stage)).c_str(),
                                         pathological_benchmark, stage_fn(stage), &row.command)
                ->Unit(benchmark::kMicrosecond)
                ->MinTime(0.2);

    // Called when a benchmark runs, not when it is registered, so a filter that leaves these
    // lookups out also avoids parsing the corpus for them.
    const auto names = [] { return micro_inputs().names; };
    benchmark::RegisterBenchmark("micro/lookup_command", [names](benchmark::State& s) {
        micro_benchmark(s, names(), [](std::string_view n) { return quorvane::lookup_command(n); });
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("micro/lookup_capabilities", [names](benchmark::State& s) {
        micro_benchmark(s, names(), [](std::string_view n) { return quorvane::lookup_capabilities(n).size(); });
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("micro/lookup_sensitivity", [](benchmark::State& s) {
        micro_benchmark(s, micro_inputs().arguments,
                        [](std::string_view a) { return quorvane::lookup_sensitivity(a).has_value(); });
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("micro/match_injection_rules", [](benchmark::State& s) {
        micro_benchmark(s, micro_inputs().texts,
                        [](std::string_view t) { return quorvane::match_injection_rules(t).size(); });
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("micro/match_zsh_rules", [](benchmark::State& s) {
        micro_benchmark(s, micro_inputs().texts,
                        [](std::string_view t) { return quorvane::match_zsh_rules(t).size(); });
    })->Unit(benchmark::kMicrosecond);

    // The rules-file lookup every call makes: a status query per candidate
    // path, none of which exists here (HOME alone, then a context naming a
    // project root and a current directory as well).
    const std::string no_rules_dir = std::string(QUORVANE_BENCH_DIR) + "/no-such-dir";
    // Points into no_rules_dir, which outlives the benchmark run; the lambdas copy only this
    // pointer.
    const char* home = no_rules_dir.c_str();
    benchmark::RegisterBenchmark("rules/lookup, no context (1 status query)", [home](benchmark::State& s) {
        for (auto _ : s) benchmark::DoNotOptimize(quorvane::load_project_rules(nullptr, home, nullptr));
    })->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("rules/lookup, root and cwd (3 status queries)", [home, no_rules_dir](
                                                                                        benchmark::State& s) {
        // Filled before the loop, so that building the path strings is not part of the measured
        // lookup.
        quorvane::AnalysisContext context;
        context.project_root = no_rules_dir + "/root";
        context.cwd = no_rules_dir + "/cwd";
        for (auto _ : s)
            benchmark::DoNotOptimize(quorvane::load_project_rules(&context, home, nullptr));
    })->Unit(benchmark::kNanosecond);

    int bench_argc = static_cast<int>(rest.size());
    // Removes the flags the library knows and lowers bench_argc to match, so whatever is left was
    // understood by neither parser, and the next line ends the program with an error.
    benchmark::Initialize(&bench_argc, rest.data());
    if (benchmark::ReportUnrecognizedArguments(bench_argc, rest.data())) return 1;
    SummaryReporter reporter;
    // Handing over the reporter replaces the default console output; SummaryReporter prints the
    // same lines itself and stores the samples.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    print_summary(reporter, pathological);
    benchmark::Shutdown();
    return 0;
}
