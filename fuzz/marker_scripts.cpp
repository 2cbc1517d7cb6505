/*
 * Expands construct templates into random shell scripts, runs scripts under bash, and looks for
 * the same markers in what the parser and the decision layer find. A script's text is the only
 * input of both sides: run_in_bash reads marker numbers out of bash's trace, analysed_markers
 * collects them from parsed commands and nested code, and compare_markers subtracts the two sets
 * both ways. The sides share no state and meet only in those numbers. The echo and printf
 * spellings of a marker must therefore stay the same in the construct table, in traced_marker and
 * in marker_of.
 */
#include "marker_scripts.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "decision/decision_detail.hpp"
#include "marker_constructs.hpp"
#include "parser/parser.hpp"

namespace fuzz {

// The sequence depends only on the seed and on the number of calls so far, so a seed rebuilds its
// script as long as the generator asks for the same choices in the same order.
std::size_t SeededChoices::pick(std::size_t n) {
    // splitmix64
    state_ += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<std::size_t>(z % n);
}

// A byte of 7 with n = 4 picks 3. The 0 given after the last byte makes statement() take its leaf
// branch, so even an empty input yields a complete script of one statement.
std::size_t ByteChoices::pick(std::size_t n) {
    if (at_ >= size_) return 0;
    return data_[at_++] % n;
}

namespace {

// The pointers lead into kConstructs and keep its order, which marker() relies on.
std::vector<const Construct*> rows_of(ConstructKind kind, bool single_line) {
    std::vector<const Construct*> rows;
    for (const Construct& row : kConstructs) {
        if (row.kind != kind) continue;
        if (single_line && row.text.find('\n') != std::string_view::npos) continue;
        rows.push_back(&row);
    }
    return rows;
}

// Holds the state of one script: the marker counter, the data flag and the queue of open heredocs
// run on across statements. script() moves the result out without resetting them, so a generator
// serves for one script.
class Generator {
public:
    explicit Generator(Choices& choices) : choices_(choices) {}

    MarkerScript script(unsigned depth) {
        const std::size_t statements = 1 + choices_.pick(4);
        for (std::size_t i = 0; i < statements; ++i) {
            if (i > 0) out_.text += "\n";
            statement(depth, false);
        }
        out_.text += "\n";
        return std::move(out_);
    }

private:
    // Statements in the holes of a construct get depth - 1, so the recursion ends. At depth 0 no
    // choice is drawn, which matters when counting the bytes an input uses.
    void statement(unsigned depth, bool single_line) {
        // Leaves half the time, and always at the bottom.
        if (depth == 0 || choices_.pick(2) == 0) {
            leaf();
            return;
        }
        const std::vector<const Construct*>& rows = single_line ? single_line_rows_ : statement_rows_;
        expand(*rows[choices_.pick(rows.size())], depth - 1, single_line);
    }

    void leaf() {
        const Construct& row = *leaf_rows_[choices_.pick(leaf_rows_.size())];
        expand(row, 0, true);
    }

    void marker(bool data) {
        // The first two leaf rows of the table must be the marker commands; a reordered table
        // would put another leaf here.
        const Construct& row = *leaf_rows_[choices_.pick(2)];  // echo or printf
        // Data is inherited: inside a quoted part a marker(false) still counts as data. The outer
        // value comes back afterwards, so markers written later are not affected.
        const bool outer = data_;
        data_ = data_ || data;
        expand(row, 0, true);
        data_ = outer;
    }

    // A heredoc whose start delimiter is written and whose end line is not.
    struct OpenHeredoc {
        bool quoted;
        std::string end;
    };

    // Writes the start delimiter and queues the end line it calls for; the body and the end line
    // follow later, from other holes.
    void open_heredoc(const Construct& row, bool second) {
        out_.constructs.push_back(row.name);
        out_.text += second ? second_word(row.text) : std::string(row.text);
        heredocs_.push_back(OpenHeredoc{row.quoted, second ? second_word(row.end) : std::string(row.end)});
    }

    // Bash reads the bodies of several heredocs in the order they were opened, so the oldest entry
    // is closed first. With none open, a plain EOF line is written.
    void close_heredoc() {
        out_.text += heredocs_.empty() ? std::string("EOF") : heredocs_.front().end;
        if (!heredocs_.empty()) heredocs_.erase(heredocs_.begin());
    }

    // Copies the row's text and replaces each two-character hole. An unknown hole is copied as it
    // stands, which lets the %s of a printf marker through, and so is a % at the very end.
    void expand(const Construct& row, unsigned depth, bool single_line) {
        out_.constructs.push_back(row.name);
        const std::string_view text = row.text;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '%' || i + 1 == text.size()) {
                out_.text += text[i];
                continue;
            }
            const char hole = text[++i];
            switch (hole) {
            case 'n':
                // Counting up before writing makes the first marker 1 and gives no number twice in
                // a script, so a number identifies one place in the text.
                out_.text += std::to_string(++markers_);
                if (data_) out_.data.insert(markers_);
                break;
            case 'm': marker(false); break;
            case 'd': marker(true); break;
            // Bash expands nothing in the body of a heredoc with a quoted delimiter, so a marker
            // there is data. The answer comes from the oldest open heredoc, the one whose body is
            // being written.
            case 'e': marker(!heredocs_.empty() && heredocs_.front().quoted); break;
            case 'J': {
                const std::string end = heredocs_.empty() ? std::string("EOF") : heredocs_.front().end;
                out_.text += end.substr(0, end.size() - 1) + "\\\n" + end.back();
                break;
            }
            case '1': case '2': case '3': statement(depth, single_line); break;
            case 'l': statement(depth, true); break;
            case 'b': expand(*body_rows_[choices_.pick(body_rows_.size())], 0, true); break;
            case 'D': open_heredoc(*delimiter_rows_[choices_.pick(delimiter_rows_.size())], false); break;
            case 'F': open_heredoc(*delimiter_rows_[choices_.pick(delimiter_rows_.size())], true); break;
            case 'Q': open_heredoc(*agent_delimiter_, false); break;
            case 'E':
            case 'G': close_heredoc(); break;
            default:
                out_.text += '%';
                out_.text += hole;
                break;
            }
        }
    }

    // The second heredoc of a line ends at another word: the last letter of
    // the word and of its end line becomes D (EOF, E"O"F, 'E'"O"F: EOD).
    static std::string second_word(std::string_view word) {
        std::string out(word);
        // Searching for the last capital passes over a closing quote, so the start word 'EOF'
        // becomes 'EOD' and its end line EOF becomes EOD, and the two still match.
        const std::size_t last = out.find_last_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
        if (last != std::string::npos) out[last] = 'D';
        return out;
    }

    static const Construct* row_named(std::string_view name) {
        for (const Construct& row : kConstructs)
            if (row.name == name) return &row;
        return nullptr;
    }

    Choices& choices_;
    MarkerScript out_;
    int markers_ = 0;
    bool data_ = false;                   // the markers written now are data to bash
    std::vector<OpenHeredoc> heredocs_;  // in the order their bodies come
    // The Q hole dereferences this without a test, so the table must keep a row of this name.
    const Construct* const agent_delimiter_ = row_named("single-quoted");
    // pick() divides by the number of rows, so the table needs at least one row for each of these
    // lists, a statement without a newline included.
    const std::vector<const Construct*> leaf_rows_ = rows_of(ConstructKind::Leaf, false);
    const std::vector<const Construct*> statement_rows_ = rows_of(ConstructKind::Statement, false);
    const std::vector<const Construct*> single_line_rows_ = rows_of(ConstructKind::Statement, true);
    const std::vector<const Construct*> delimiter_rows_ = rows_of(ConstructKind::Delimiter, false);
    const std::vector<const Construct*> body_rows_ = rows_of(ConstructKind::BodyLine, false);
};

// --- bash -----------------------------------------------------------------------

// The marker of one line of bash's trace: "+ echo M17", "++ printf 'M%s\n' 18",
// "+ echo $'M17\r'"; -1 when the line traces no marker.
int traced_marker(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && line[at] == '+') ++at;
    // Bash repeats the first character of its trace prefix for deeper levels, so any number of
    // plus signs is accepted, but at least one and then a space are required. Ordinary error
    // output is mostly dropped here.
    if (at == 0 || at >= line.size() || line[at] != ' ') return -1;
    line.remove_prefix(at + 1);
    bool printf_marker = false;
    if (line.starts_with("echo ")) {
        line.remove_prefix(5);
    } else if (line.starts_with("printf 'M%s\\n' ")) {
        line.remove_prefix(15);
        printf_marker = true;
    } else {
        return -1;
    }
    if (line.starts_with("$'")) line.remove_prefix(2);
    else if (line.starts_with("'")) line.remove_prefix(1);
    // In the printf form the M belongs to the format, so the argument starts directly with the
    // number.
    if (!printf_marker) {
        if (!line.starts_with('M')) return -1;
        line.remove_prefix(1);
    }
    int number = 0;
    std::size_t digits = 0;
    // Stopping at six digits keeps the int from overflowing. What follows the number, such as \r'
    // in a quoted word, is ignored.
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9' && digits < 6)
        number = number * 10 + (line[digits++] - '0');
    if (digits == 0) return -1;
    return number;
}

// A last line without a newline is read too, as a killed bash may leave one. A marker that runs
// repeatedly in a loop counts once.
std::set<int> traced_markers(std::string_view trace) {
    std::set<int> markers;
    std::size_t start = 0;
    while (start < trace.size()) {
        std::size_t end = trace.find('\n', start);
        if (end == std::string_view::npos) end = trace.size();
        const int marker = traced_marker(trace.substr(start, end - start));
        if (marker >= 0) markers.insert(marker);
        start = end + 1;
    }
    return markers;
}

// A running bash and the read end of its trace pipe. The index ties it to its script and result,
// since children finish in any order; run_in_bash closes fd and reaps pid before dropping the
// entry.
struct Child {
    std::size_t index;
    pid_t pid;
    int fd;
    std::string trace;
    std::chrono::steady_clock::time_point deadline;
};

// Returns in the parent only, with the pid or with -1 when fork failed. The child either becomes
// env or leaves through _exit, which does not flush stdio buffers copied from the parent.
pid_t start_bash(const std::string& dir, const std::string& file, int trace_fd_write, int trace_fd_read) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The child: its own process group, so a timeout stops what it started.
    setpgid(0, 0);
    // The script is named relative to this directory, so the change must come before the exec.
    if (chdir(dir.c_str()) != 0) _exit(127);
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) _exit(127);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    // With -x bash writes its trace to standard error, so that stream becomes the pipe. dup2
    // clears close-on-exec on the copy, which is why it survives the exec while the original pipe
    // ends do not.
    dup2(trace_fd_write, 2);
    close(trace_fd_read);
    // A descriptor numbered 0 to 2 is itself a standard stream by now and must stay open.
    if (null_fd > 2) close(null_fd);
    if (trace_fd_write > 2) close(trace_fd_write);
    const char* argv[] = {"env", "-i", "bash", "--norc", "--noprofile", "-x", file.c_str(), nullptr};
    execvp("env", const_cast<char* const*>(argv));
    _exit(127);
}

}  // namespace

MarkerScript generate_marker_script(Choices& choices, unsigned depth) { return Generator(choices).script(depth); }

// Result i belongs to script i. Failing to make the directory, a pipe or a process throws; a
// script that fails or times out does not.
std::vector<BashRun> run_in_bash(const std::vector<std::string>& scripts, unsigned parallel, int timeout_ms) {
    std::vector<BashRun> runs(scripts.size());
    char pattern[] = "/tmp/quorvane-bash-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temporary directory");
    const std::string dir = pattern;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        // The stream closes at the end of each pass, so a file is complete before a bash opens it.
        std::ofstream out(dir + "/s" + std::to_string(i) + ".sh", std::ios::binary);
        out << scripts[i];
    }
    // With 0 no child would ever start and the loop below would not end.
    if (parallel == 0) parallel = 1;

    std::vector<Child> children;
    std::size_t next = 0;
    while (next < scripts.size() || !children.empty()) {
        while (next < scripts.size() && children.size() < parallel) {
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
            const pid_t pid = start_bash(dir, "s" + std::to_string(next) + ".sh", fds[1], fds[0]);
            // The parent must give up its write end: while it is open, read() cannot report the
            // end of the trace, and a finished script would look like one that runs into its
            // deadline.
            close(fds[1]);
            if (pid < 0) {
                close(fds[0]);
                throw std::runtime_error("cannot start bash");
            }
            children.push_back(Child{next, pid, fds[0], {},
                                     std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms)});
            ++next;
        }
        std::vector<pollfd> polls;
        // polls[k] describes children[k], so no child may be added or removed between here and the
        // loop that reads the answers.
        for (const Child& child : children) polls.push_back(pollfd{child.fd, POLLIN, 0});
        // The wait is capped at 50 ms so that deadlines are checked even when no script writes
        // anything.
        poll(polls.data(), polls.size(), 50);
        const auto now = std::chrono::steady_clock::now();
        // Going backwards, erasing entry k shifts only entries already handled, and the lower
        // indexes still match their polls.
        for (std::size_t k = children.size(); k-- > 0;) {
            Child& child = children[k];
            bool done = false;
            if ((polls[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char buffer[4096];
                // One read per round is enough: poll() returns at once while more is waiting. It
                // has just reported this descriptor, so the read does not block.
                const ssize_t got = read(child.fd, buffer, sizeof buffer);
                if (got > 0) child.trace.append(buffer, static_cast<std::size_t>(got));
                else done = true;  // every writer has closed the trace: bash and what it left running
            }
            if (!done && now > child.deadline) {
                // The negative pid addresses the whole process group made in start_bash, so
                // background commands still in it die along with bash.
                kill(-child.pid, SIGKILL);
                runs[child.index].timed_out = true;
                done = true;
            }
            if (!done) continue;
            close(child.fd);
            int status = 0;
            waitpid(child.pid, &status, 0);
            // After a timeout the trace read so far still counts, so timed_out may come with a
            // partial set of markers.
            runs[child.index].markers = traced_markers(child.trace);
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return runs;
}

// --- the analysis ------------------------------------------------------------------

namespace {

// "/bin/echo" gives "echo". The result is a view into the argument and lives no longer than its
// text.
std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A marker command given as its words; -1 when the words are none.
int marker_of(const std::vector<std::string>& words, std::size_t at) {
    if (at >= words.size()) return -1;
    const std::string_view name = base_name(words[at]);
    std::string_view value;
    if (name == "echo" && at + 1 < words.size() && words[at + 1].starts_with('M')) {
        value = std::string_view(words[at + 1]).substr(1);
    } else if (name == "printf" && at + 2 < words.size() && words[at + 1] == "M%s\\n") {
        value = words[at + 2];
    } else {
        return -1;
    }
    while (value.ends_with('\r')) value.remove_suffix(1);
    // At most six digits, so the int cannot overflow; a bare M leaves nothing and is no marker.
    // Unlike in the trace, the whole word must be digits: M17x gives -1.
    if (value.empty() || value.size() > 6) return -1;
    int number = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

// Whether the decision layer looks for nested code in a text (its own test).
bool worth_nested(std::string_view text, const quorvane::ParsedCommand& parsed) {
    // Text signs of substitutions and heredocs come first. Without any, one command lacking an
    // executable, starting with a parenthesis or having no text is enough.
    bool worth = text.find("$(") != std::string_view::npos || text.find('`') != std::string_view::npos ||
                 text.find("<(") != std::string_view::npos || text.find(">(") != std::string_view::npos ||
                 text.find("<<") != std::string_view::npos;
    for (const quorvane::SimpleCommand& simple : parsed.commands)
        worth = worth || !simple.executable || simple.text.starts_with('(') || simple.text.empty();
    return worth;
}

// Adds the markers of one text, then calls itself on wrapped commands and nested scripts. Depths 0
// to 12 are analysed and deeper text adds nothing; code reached by two routes does no harm, as the
// set merges it.
void collect(std::string_view text, std::set<int>& markers, unsigned depth) {
    if (depth > 12) return;
    const quorvane::ParsedCommand parsed = quorvane::parse_command(text);
    for (const quorvane::SimpleCommand& command : parsed.commands) {
        if (!command.executable) continue;
        std::vector<std::string> words;
        // Quotes are removed before comparing, so 'echo' "M5" counts as echo M5. words[0] is the
        // executable and words[i] is argument i - 1.
        words.push_back(quorvane::decision::unquote(*command.executable).text);
        for (const quorvane::Argument& argument : command.arguments)
            words.push_back(quorvane::decision::unquote(argument.text).text);
        const int marker = marker_of(words, 0);
        if (marker >= 0) markers.insert(marker);
        // The command a wrapper runs (past its options) is nested code.
        const std::vector<std::string_view> rest(words.begin() + 1, words.end());
        const quorvane::decision::WrappedCommand wrapped = quorvane::decision::find_wrapped(base_name(words[0]), rest);
        if (wrapped.wrapper == nullptr || wrapped.at >= rest.size()) continue;
        // wrapped.at counts from the first argument, at from the executable. If the wrapped
        // command is the third argument, wrapped.at is 2, at is 3, and its source text is
        // arguments[at - 1].
        const std::size_t at = wrapped.at + 1;
        // From the first argument to the last one that has a text (an
        // argument that is not UTF-8 has none).
        const std::string_view first = command.arguments[at - 1].text;
        std::string_view last = first;
        for (std::size_t k = at - 1; k < command.arguments.size(); ++k)
            if (command.arguments[k].text.data() != nullptr) last = command.arguments[k].text;
        if (first.data() == nullptr || last.data() < first.data()) continue;
        // Both views point into the same source text, so this span keeps the original quotes and
        // spacing, which joining the unquoted words would lose and the next parse needs.
        collect(std::string_view(first.data(), static_cast<std::size_t>(last.data() + last.size() - first.data())),
                markers, depth + 1);
    }
    if (!worth_nested(text, parsed)) return;
    for (const std::string_view script : quorvane::nested_scripts(text)) collect(script, markers, depth + 1);
}

}  // namespace

std::set<int> analysed_markers(std::string_view script) {
    std::set<int> markers;
    collect(script, markers, 0);
    return markers;
}

bool parse_has_errors(std::string_view script) {
    return quorvane::parse_confidence(quorvane::parse_command(script)) != quorvane::ParseConfidence::Full;
}

// Ran {1, 2} against analysed {2, 3} gives missing {1} and extra {3}.
Comparison compare_markers(const std::set<int>& ran, const std::set<int>& analysed) {
    Comparison out;
    for (const int marker : ran)
        if (analysed.count(marker) == 0) out.missing.insert(marker);
    for (const int marker : analysed)
        if (ran.count(marker) == 0) out.extra.insert(marker);
    return out;
}

std::string as_cpp_literal(std::string_view script) {
    std::string out = "\"";
    for (const char c : script) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: {
            // Other control bytes and bytes outside ASCII as octal escapes
            // (three digits: no following digit joins them).
            const auto byte = static_cast<unsigned char>(c);
            // The test needs the unsigned value: where char is signed, a byte such as 0xC3 would
            // be negative and count as below 0x20.
            if (byte < 0x20 || byte >= 0x7f) {
                // Two bits, then three, then three: 0x1B becomes \033 and 0xC3 becomes \303.
                const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                                      static_cast<char>('0' + (byte & 7)), '\0'};
                out += octal;
            } else {
                out += c;
            }
            break;
        }
        }
    }
    return out + "\"";
}

}  // namespace fuzz
