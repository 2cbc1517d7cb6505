// Taint flows: data from a source reaching an execution, network or file
// sink further down a pipeline, unless only data-only tools receive it; and
// the same flows looked for through wrappers (curl ... | sudo bash), where
// the program that reads the data is the wrapped one.
#include <algorithm>
#include <list>

#include "decision/decider.hpp"

namespace quorvane::decision {

namespace {

bool named(std::string_view base, const StdinProgram& row) {
    if (base == row.name) return true;
    if (!row.versioned || !base.starts_with(row.name) || base.size() == row.name.size()) return false;
    return base.substr(row.name.size()).find_first_not_of("0123456789.") == std::string_view::npos;
}

// Whether a command run with the words reads its standard input as code.
bool stdin_is_code(std::string_view base, const std::vector<Unquoted>& words) {
    for (const Unquoted& word : words)
        if (word.text == "/dev/stdin" || word.text == "/dev/fd/0") return true;
    if (script_shell(base)) {
        // bash -c SCRIPT and bash FILE read their program elsewhere, unless -s.
        bool named_program = false;
        for (const Unquoted& word : words) {
            const std::string& w = word.text;
            if (is_short_cluster(w) && w.find('s', 1) != std::string::npos) return true;
            if (is_short_cluster(w) && w.find('c', 1) != std::string::npos) named_program = true;
            if (w.starts_with('-') || w.starts_with('+')) continue;
            return !named_program && w == "-";
        }
        return !named_program;
    }
    for (const StdinProgram& row : stdin_program_table()) {
        if (!named(base, row)) continue;
        if (row.when == StdinCode::Always) return true;
        for (const Unquoted& word : words) {
            const std::string& w = word.text;
            if (w == "-") return true;
            if (w.starts_with("--") || (w.starts_with('-') && !row.program_longs.empty() &&
                                        row.program_longs.find("," + w + ",") != std::string_view::npos)) {
                const std::string name = w.substr(0, w.find('='));
                if (row.program_longs.find("," + name + ",") != std::string_view::npos) return false;
                continue;
            }
            if (is_short_cluster(w)) {
                if (w.find_first_of(row.program_letters, 1) != std::string::npos) return false;
                continue;
            }
            return false;  // a program file
        }
        return true;
    }
    return false;
}

std::string_view sink_text(TaintSinkType type) {
    return type == TaintSinkType::Execution     ? "execution"
           : type == TaintSinkType::NetworkSend ? "a network send"
                                                : "a file write";
}

}  // namespace

// Whether a command fed by a pipe runs what it reads as code or sends it to a
// host: a shell or an interpreter reading its program from stdin, a program
// sending its input (nc, ssh), a wrapper of one, or xargs handing the input
// to anything but a tool whose arguments are data.
bool Decider::receives_code(const SimpleCommand& simple, std::size_t depth) {
    if (!simple.executable) return assigned_name(simple.text).empty();  // an assignment reads no input
    const std::string_view base = command_basename(*simple.executable);
    std::vector<Unquoted> words;
    words.reserve(simple.arguments.size());
    for (const Argument& argument : simple.arguments) words.push_back(unquote(argument.text));
    if (!is_wrapper_name(base)) return stdin_is_code(base, words);
    if (base == "command" && !words.empty() && (words[0].text == "-v" || words[0].text == "-V")) return false;
    const WrappedCommand wrapped = find_wrapped(base, word_texts(words));
    if (wrapped.wrapper == nullptr) return stdin_is_code(base, words);  // docker ps: not its runner subcommand
    if (wrapped.wrapper->remote || !wrapped.script.empty()) return true;  // ssh HOST CMD, env -S 'SCRIPT'
    if (wrapped.at >= words.size()) return base != "xargs";  // xargs alone runs echo
    if (depth >= kMaxNestingDepth) return true;
    const std::string text(slice(simple.arguments, wrapped.at, words.size()));
    const ParsedCommand parsed = parse_command(text);
    if (parsed.commands.size() != 1 || !parsed.commands[0].executable) return true;
    const SimpleCommand& inner = parsed.commands[0];
    if (base != "xargs") return receives_code(inner, depth + 1);
    // xargs appends the input to the command's words (with -I, puts it where
    // the command names it): a tool whose arguments are data, spelled
    // directly, runs none of it.
    if (!plain_name(*inner.executable)) return true;
    const std::string_view inner_base = command_basename(*inner.executable);
    return std::none_of(data_arguments_table().begin(), data_arguments_table().end(),
                        [&](const DataArguments& row) { return row.name == inner_base; });
}

void Decider::check_flows(const Level& level) {
    const std::vector<SubCommandResult>& subs = level.result.sub_commands;
    int highest = 0;
    for (const SubCommandResult& sub : subs) highest = std::max<int>(highest, sub.score);
    static const std::vector<TaintFlow> kNoFlows;
    const std::optional<PipelineFlow>& flow = level.result.pipeline_flow;
    const std::vector<ShellOperator>& operators = level.parsed.operators;
    for (const TaintFlow& taint : flow ? flow->taint_flows : kNoFlows) {
        if (taint.sink.type == TaintSinkType::Execution) {
            bool all_data_only = true;
            bool all_harmless = true;
            bool any = false;
            bool code = false;
            for (std::size_t j = 1; j < subs.size() && j < level.data_only.size(); ++j) {
                if (j - 1 < operators.size() && operators[j - 1] != ShellOperator::Pipe) continue;
                // Whatever the analysis calls it (sudo bash, nc HOST), a receiver
                // that runs or sends what it reads.
                if (!level.data_only[j] && receives_code(level.parsed.commands[j], 0)) code = true;
                if (std::find(subs[j].intent.begin(), subs[j].intent.end(), Intent::Execute) == subs[j].intent.end())
                    continue;
                any = true;
                if (level.data_only[j]) continue;
                all_data_only = false;
                if (level.wrapped[j] == Decision::Allow) continue;
                all_harmless = false;
            }
            if (any && all_data_only) continue;
            if (any && all_harmless && !code) {
                add(level, TraceKind::Flow, Decision::Ask, "flow", "taint flow into a wrapper of a harmless command");
                continue;
            }
            // Data that no receiver runs as code: each receiver is judged as
            // the command it is (echo y | ./configure asks as ./configure).
            if (any && !code) continue;
        }
        const int composite = std::min(100, highest + taint.escalation);
        add(level, TraceKind::Flow, composite >= policy_.deny_from ? Decision::Deny : Decision::Ask, "flow",
            "taint flow into " + std::string(sink_text(taint.sink.type)) + " reaches " + std::to_string(composite));
    }
    check_flows_through_wrappers(level, highest);
}

// A redirection that empties a file (>, >|, &>) opens it before the commands
// of its pipeline read: a file the same pipeline reads is lost (sort a > a,
// cat a | sort > a). Paths are compared as written, "./" aside.
void Decider::check_emptied_reads(const Level& level) {
    const std::vector<SimpleCommand>& commands = level.parsed.commands;
    const std::vector<ShellOperator>& operators = level.parsed.operators;
    const std::string_view text = level.text;
    const std::size_t count = std::min(commands.size(), level.reads.size());
    const auto plain = [](std::string path) {
        while (path.starts_with("./") && path.size() > 2) path.erase(0, 2);
        return path;
    };
    // The operator written before a redirection's target ("", ">", "<", ">>", ...).
    const auto operator_of = [&](std::string_view target) -> std::string_view {
        if (target.empty() || target.data() < text.data() || target.data() > text.data() + text.size()) return {};
        std::size_t end = static_cast<std::size_t>(target.data() - text.data());
        while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
        std::size_t start = end;
        while (start > 0 && std::string_view("<>&|").find(text[start - 1]) != std::string_view::npos) --start;
        return text.substr(start, end - start);
    };
    const auto piped = [&](std::size_t k) { return k < operators.size() && operators[k] == ShellOperator::Pipe; };
    std::size_t first = 0;  // the first command of the current pipeline
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0 && !piped(i - 1)) first = i;
        std::size_t last = i;
        while (last + 1 < count && piped(last)) ++last;
        for (const Redirection& redirection : commands[i].redirections) {
            const std::string_view op = operator_of(redirection.target);
            if (op != ">" && op != ">|" && op != "&>" && op != "1>") continue;
            const Unquoted written = unquote(redirection.target);
            if (written.dynamic || contains(kStreams, written.text)) continue;
            bool found = false;
            for (std::size_t j = first; j <= last && !found; ++j) {
                std::vector<std::string> reads = level.reads[j];
                for (const Redirection& input : commands[j].redirections)
                    if (operator_of(input.target) == "<") reads.push_back(unquote(input.target).text);
                for (const std::string& read : reads) {
                    if (plain(read) != plain(written.text)) continue;
                    const std::string_view reader = commands[j].executable ? command_basename(*commands[j].executable)
                                                                           : std::string_view("the command");
                    add(level, TraceKind::Flow, Decision::Ask, "guard:empties-read",
                        std::string(op) + " " + brief(written.text) + " empties it before " + std::string(reader) +
                            " reads it");
                    found = true;
                    break;
                }
            }
        }
    }
}

// The string once more with each wrapper (sudo, nice, env, timeout, ...)
// replaced by the command it runs: a flow that appears only
// then reaches the program that reads the data. The level's own analysis is
// read, never changed; flows it has already are not counted twice.
void Decider::check_flows_through_wrappers(const Level& level, int highest) {
    const std::size_t count = std::min(level.parsed.commands.size(), level.result.sub_commands.size());
    if (count < 2) return;
    // The string with each wrapper's command text replaced by what it runs.
    std::string through;
    std::size_t copied = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const SimpleCommand& simple = level.parsed.commands[j];
        const std::optional<std::string> inner = innermost_wrapped(simple);
        if (!inner) continue;
        const std::size_t at = static_cast<std::size_t>(simple.text.data() - level.text.data());
        if (at < copied || at + simple.text.size() > level.text.size()) continue;
        through.append(level.text.substr(copied, at - copied));
        through.append(*inner);
        copied = at + simple.text.size();
    }
    if (copied == 0) return;
    through.append(level.text.substr(copied));
    const AnalysisResult analysis = analyze(through, context_, rules_);
    if (!analysis.pipeline_flow) return;
    for (const SubCommandResult& sub : analysis.sub_commands) highest = std::max<int>(highest, sub.score);
    const std::vector<TaintFlow>* own = level.result.pipeline_flow ? &level.result.pipeline_flow->taint_flows : nullptr;
    // As for the string's own flows: data that no receiver runs or sends is
    // judged by each receiver (echo y | timeout 5 ./configure).
    bool code = false;
    const ParsedCommand parsed = parse_command(through);
    for (std::size_t j = 1; j < parsed.commands.size(); ++j)
        if ((j - 1 >= parsed.operators.size() || parsed.operators[j - 1] == ShellOperator::Pipe) &&
            receives_code(parsed.commands[j], 0))
            code = true;
    for (const TaintFlow& taint : analysis.pipeline_flow->taint_flows) {
        if (own != nullptr && std::find(own->begin(), own->end(), taint) != own->end()) continue;
        if (taint.sink.type == TaintSinkType::Execution && !code) continue;
        const int composite = std::min(100, highest + taint.escalation);
        add(level, TraceKind::Flow, composite >= policy_.deny_from ? Decision::Deny : Decision::Ask, "flow",
            "taint flow through a wrapper into " + std::string(sink_text(taint.sink.type)) + " reaches " +
                std::to_string(composite));
    }
}

// The command a wrapper runs, past any further wrappers (sudo nohup bash:
// bash); nothing when the command is no wrapper or runs nothing.
std::optional<std::string> Decider::innermost_wrapped(const SimpleCommand& simple) {
    std::list<std::string> texts;  // the parses below hold views of these
    std::list<ParsedCommand> parses;
    const SimpleCommand* current = &simple;
    for (std::size_t hop = 0; hop <= kMaxNestingDepth; ++hop) {
        const std::string_view tool = current->executable ? command_basename(*current->executable) : std::string_view();
        if (!is_wrapper_name(tool)) return texts.empty() ? std::nullopt : std::optional<std::string>(texts.back());
        std::vector<Unquoted> words;
        words.reserve(current->arguments.size());
        for (const Argument& argument : current->arguments) words.push_back(unquote(argument.text));
        const WrappedCommand wrapped = find_wrapped(tool, word_texts(words));
        if (wrapped.wrapper == nullptr) return texts.empty() ? std::nullopt : std::optional<std::string>(texts.back());
        if (wrapped.wrapper->remote) return std::nullopt;  // its command reads the data on another host
        if (!wrapped.script.empty()) texts.emplace_back(wrapped.script);
        else if (wrapped.at >= words.size()) return std::nullopt;
        else texts.emplace_back(slice(current->arguments, wrapped.at, words.size()));
        parses.push_back(parse_command(texts.back()));
        if (parses.back().commands.size() != 1) return std::nullopt;
        current = &parses.back().commands[0];
    }
    return std::nullopt;
}

}  // namespace quorvane::decision
