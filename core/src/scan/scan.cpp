// The scan: files from the walk, read and scanned on worker threads;
// commands from the readers, each parsed once for the scan's rules (and, when
// asked, analysed and decided under the context of its repository: cwd and
// project root the repository root); findings with their fingerprints,
// columns counted in characters.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "parser/parser.hpp"
#include "quorvane/analysis.hpp"
#include "quorvane/decision.hpp"
#include "quorvane/policy.hpp"
#include "readers.hpp"
#include "scan_detail.hpp"
#include "text/utf8.hpp"

namespace quorvane {

namespace scan {

std::string absolute_path(std::string_view path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error) absolute = std::filesystem::path(path);
    std::string out = absolute.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string normalized_text(std::string_view text) {
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(' ');
        space = false;
        out.push_back(c);
    }
    return out;
}

std::string fingerprint(std::string_view rule_id, std::string_view relative_path, std::string_view text,
                        std::size_t occurrence) {
    // FNV-1a, 64 bits, over the parts with a separator between them.
    std::uint64_t hash = 0xcbf29ce484222325ull;
    auto add = [&hash](std::string_view part) {
        for (const char c : part) {
            hash ^= static_cast<unsigned char>(c);
            hash *= 0x100000001b3ull;
        }
        hash ^= 0xffu;
        hash *= 0x100000001b3ull;
    };
    add(rule_id);
    add(relative_path);
    add(normalized_text(text));
    add(std::to_string(occurrence));
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

namespace {

// Byte columns to character columns, with the starts of the text's lines.
class LineIndex {
public:
    explicit LineIndex(std::string_view text) : text_(text) {
        starts_.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') starts_.push_back(i + 1);
    }

    SourcePosition characters(SourcePosition at) const {
        if (at.line == 0 || at.line > starts_.size()) return at;
        const std::size_t start = starts_[at.line - 1];
        const std::size_t end = std::min(text_.size(), start + at.column - 1);
        std::size_t column = 1;
        for (std::size_t i = start; i < end; ++i)
            if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
        return {at.line, column};
    }

private:
    std::string_view text_;
    std::vector<std::size_t> starts_;
};

// The rules and context of one repository.
struct Repository {
    AnalysisContext context;
    DecisionRules rules;
};

enum class ReadStatus { Read, Skip, Problem };

// Reads a whole regular file of at most `limit` bytes.
ReadStatus read_file(const std::string& path, std::size_t limit, std::string& text, std::string& problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        problem = std::string("cannot open: ") + std::strerror(errno);
        return ReadStatus::Problem;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadStatus::Skip;
    }
    if (static_cast<std::uint64_t>(st.st_size) > limit) {
        ::close(fd);
        problem = "larger than " + std::to_string(limit) + " bytes (" + std::to_string(st.st_size) +
                  "), not scanned";
        return ReadStatus::Problem;
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            problem = std::string("cannot read: ") + std::strerror(errno);
            ::close(fd);
            return ReadStatus::Problem;
        }
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > limit) {
            ::close(fd);
            problem = "larger than " + std::to_string(limit) + " bytes, not scanned";
            return ReadStatus::Problem;
        }
    }
    ::close(fd);
    return ReadStatus::Read;
}

// A few bytes of the start of a file, for its shebang.
std::string read_head(const std::string& path) {
    std::string head;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return head;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) head.assign(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return head;
}

// The file's text as the readers take it: a UTF-8 byte order mark left
// out, and each ill-formed UTF-8 part (a Latin-1 byte, say) made U+FFFD, one
// character as it was, so that every output is valid UTF-8 and columns count
// what an editor shows.
std::string readable_text(std::string text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    if (text::is_valid_utf8(text)) return text;
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t at = 0; at < text.size();) {
        const text::Decoded c = text::decode(text, at);
        if (c.well_formed()) out.append(text, at, c.length);
        else out.append("\xEF\xBF\xBD");
        at += c.length;
    }
    return out;
}

// Whether the file says in its first lines that a tool wrote it (GNU
// Autoconf's configure, Automake's Makefile.in, "Code generated ... DO NOT
// EDIT."): its maintainers change the generator's input, not the file.
bool generated_by_a_tool(std::string_view text) {
    std::size_t end = 0;
    for (int line = 0; line < 10 && end != std::string_view::npos; ++line) end = text.find('\n', end + 1);
    std::string head(text.substr(0, end));
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return head.find("generated by gnu autoconf") != std::string::npos ||
           head.find("generated by automake") != std::string::npos ||
           (head.find("generated") != std::string::npos && head.find("do not edit") != std::string::npos);
}

bool always(std::string_view, const ParsedCommand&) { return true; }

// One walked file or problem, in walk order, and what scanning it gave.
struct Job {
    WalkedFile walked;
    std::string shown;
    std::string root;
    const Repository* repository = nullptr;  // null: a problem of the walk
    std::string message;                      // the problem
    std::optional<ScannedFile> result;
    bool done = false;
    std::optional<SourceKind> kind = {};      // given: the file is read as this kind whatever its name
    std::vector<std::string> includes = {};   // what the file includes (SourceReading::includes)
    std::optional<SourceKind> kind_read = {};  // the kind it was read as
    bool read_as_included = false;            // already included by another file
};

class Scanner {
public:
    Scanner(const ScanOptions& options, ScanSink& sink) : options_(options), sink_(sink) {}

    void path(const std::string& argument) {
        const std::string root = repository_root_of(argument);
        const Repository& repository = repository_of(root);
        const bool current = argument == "." || argument == "./";
        WalkCallbacks callbacks;
        callbacks.problem = [this, current](std::string_view where, std::string_view message) {
            problem(shown(where, current), message);
        };
        callbacks.file = [&, current](const WalkedFile& file) {
            jobs_.push_back({file, shown(file.path, current), root, &repository, {}, {}, false, {}, {}, {}, false});
        };
        walk_path(argument, root, options_, callbacks);
    }

    void problem(std::string path, std::string_view message) {
        jobs_.push_back({{}, std::move(path), {}, nullptr, std::string(message), {}, true, {}, {}, {}, false});
    }

    // Scans the walked files, then the files they include that were not
    // read as what includes them (to a depth of three).
    void run() {
        collect_input_passes();
        std::size_t begin = 0;
        for (int round = 0; round < 4 && begin < jobs_.size(); ++round) {
            const std::size_t end = jobs_.size();
            run_jobs(begin, end);
            add_included(begin, end);
            begin = end;
        }
    }

private:
    // What the repositories' workflows pass to the inputs of their own
    // actions and reusable workflows, by the file called.
    void collect_input_passes() {
        for (const Job& job : jobs_) {
            if (job.repository == nullptr ||
                source_kind_of(job.walked.relative_path, {}) != SourceKind::GithubWorkflow)
                continue;
            std::string raw;
            std::string problem;
            if (read_file(job.walked.path, options_.max_file_size, raw, problem) != ReadStatus::Read) continue;
            for (InputPass& pass : input_passes(job.walked.relative_path, readable_text(std::move(raw))))
                input_passes_[{job.repository, pass.callee}].push_back(std::move(pass));
        }
    }

    // Jobs for the files that jobs [begin, end) include, each once.
    void add_included(std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            for (const std::string& pattern : jobs_[i].includes) {
                for (std::size_t k = 0; k < end; ++k) {
                    Job& other = jobs_[k];
                    const bool matches = other.walked.relative_path == pattern ||
                                         path_glob_match(pattern, other.walked.relative_path);
                    if (other.repository != jobs_[i].repository || other.repository == nullptr ||
                        other.read_as_included || !matches)
                        continue;
                    other.read_as_included = true;
                    if (other.kind_read == SourceKind::GitlabCi) continue;
                    Job job{other.walked, other.shown, other.root, other.repository, {}, {}, false,
                            SourceKind::GitlabCi, {}, {}, false};
                    jobs_.push_back(std::move(job));
                }
            }
            jobs_[i].includes.clear();
        }
    }

    // Scans jobs [begin, end) on the worker threads and hands the results to
    // the sink in order, each as soon as it and those before it are done.
    void run_jobs(std::size_t first, std::size_t last) {
        std::size_t threads = options_.jobs ? options_.jobs : std::thread::hardware_concurrency();
        threads = std::max<std::size_t>(1, std::min(threads, last - first));
        std::atomic<std::size_t> next{first};
        std::mutex mutex;
        std::condition_variable ready;
        auto work = [&] {
            for (std::size_t i = next++; i < last; i = next++) {
                Job& job = jobs_[i];
                if (job.repository != nullptr) scan_file(job);
                const std::lock_guard lock(mutex);
                job.done = true;
                ready.notify_all();
            }
        };
        std::vector<std::thread> workers;
        for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(work);
        if (threads == 1) work();
        for (std::size_t i = first; i < last; ++i) {
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return jobs_[i].done; });
            }
            Job& job = jobs_[i];
            if (job.result) sink_.file(*job.result);
            else if (!job.message.empty()) sink_.problem(job.shown, job.message);
            job.result.reset();
        }
        for (std::thread& worker : workers) worker.join();
    }

    const ScanOptions& options_;
    ScanSink& sink_;
    std::map<std::string, std::unique_ptr<Repository>> repositories_;
    std::deque<Job> jobs_;
    std::map<std::pair<const Repository*, std::string>, std::vector<InputPass>> input_passes_;

    static std::string shown(std::string_view path, bool current) {
        if (current && path.substr(0, 2) == "./") path.remove_prefix(2);
        return std::string(path);
    }

    Repository& repository_of(const std::string& root) {
        auto& slot = repositories_[root];
        if (!slot) {
            slot = std::make_unique<Repository>();
            slot->context.cwd = root;
            slot->context.project_root = root;
            if (options_.load_rules) slot->rules = load_decision_rules(&slot->context);
        }
        return *slot;
    }

    void scan_file(Job& job) const {
        const WalkedFile& walked = job.walked;
        std::optional<SourceKind> kind = job.kind ? job.kind : source_kind_of(walked.relative_path, {});
        if (!kind && source_kind_needs_head(walked.relative_path))
            kind = source_kind_of(walked.relative_path, read_head(walked.path));
        if (!kind) return;
        job.kind_read = *kind;
        std::string raw;
        const ReadStatus status = read_file(walked.path, options_.max_file_size, raw, job.message);
        if (status != ReadStatus::Read) return;
        if (raw.find('\0') != std::string::npos) {
            job.message = "a binary file (it holds NUL bytes), not scanned";
            return;
        }
        const std::string text = readable_text(std::move(raw));
        if (generated_by_a_tool(text)) {
            job.message = "written by a tool (its first lines say so), not scanned: its source is what a maintainer changes";
            return;
        }
        SourceReading reading;
        try {
            const auto passes = input_passes_.find({job.repository, walked.relative_path});
            reading = read_source(*kind, walked.relative_path, text,
                                  passes == input_passes_.end() ? std::span<const InputPass>() : passes->second);
        } catch (const SourceError& error) {
            job.message = error.what();
            return;
        }
        job.includes = std::move(reading.includes);
        ScannedFile out;
        out.path = job.shown;
        out.root = job.root;
        out.relative_path = walked.relative_path;
        out.kind = *kind;
        const Repository& repository = *job.repository;
        const ProjectRules* rules = repository.rules.analysis ? &*repository.rules.analysis : nullptr;
        DecisionPolicy policy = options_.policy;
        policy.rules = repository.rules.policy;
        // Findings with the command they belong to (npos: the file's own).
        std::vector<std::pair<Finding, std::size_t>> findings;
        for (Finding& finding : reading.findings) findings.emplace_back(std::move(finding), std::string::npos);
        for (SourceCommand& command : reading.commands) {
            ScannedCommand scanned;
            std::vector<std::string_view> nested;
            const ParsedCommand parsed = parse_command(command.text, NestedRequest{always, nested});
            for (Finding& finding : command_findings(command, parsed, nested))
                findings.emplace_back(std::move(finding), out.commands.size());
            if (options_.analyse) {
                AnalysisContext context = repository.context;
                context.is_zsh = command.zsh;
                scanned.analysis = analyze(command.text, parsed, &context, rules);
                scanned.decision = decide(command.text, &context, rules, policy);
            }
            scanned.shown = shown_text(command);
            scanned.command = std::move(command);
            out.commands.push_back(std::move(scanned));
        }
        const LineIndex lines(text);
        for (ScannedCommand& scanned : out.commands) {
            scanned.command.position = lines.characters(scanned.command.position);
            for (SourcePosition& start : scanned.command.line_starts) start = lines.characters(start);
        }
        std::stable_sort(findings.begin(), findings.end(), [](const auto& a, const auto& b) {
            return a.first.position.line != b.first.position.line ? a.first.position.line < b.first.position.line
                                                                  : a.first.position.column < b.first.position.column;
        });
        std::map<std::pair<std::string_view, std::string>, std::size_t> seen;
        for (auto& [finding, owner] : findings) {
            const std::string_view id = finding_rule(finding.kind).id;
            const std::size_t n = seen[{id, normalized_text(finding.snippet)}]++;
            finding.fingerprint = fingerprint(id, walked.relative_path, finding.snippet, n);
            finding.position = lines.characters(finding.position);
            if (owner != std::string::npos) out.commands[owner].findings.push_back(out.findings.size());
            out.findings.push_back(std::move(finding));
        }
        job.result = std::move(out);
    }
};

}  // namespace
}  // namespace scan

std::string repository_root_of(std::string_view path) {
    const std::string absolute = scan::absolute_path(path);
    struct stat st {};
    std::filesystem::path directory(absolute);
    if (::stat(absolute.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) directory = directory.parent_path();
    for (std::filesystem::path at = directory;; at = at.parent_path()) {
        if (::lstat((at / ".git").c_str(), &st) == 0) return at.string();
        if (at == at.root_path() || at.empty()) break;
    }
    return directory.string();
}

bool scan_paths(std::span<const std::string> paths, const ScanOptions& options, ScanSink& sink) {
    scan::Scanner scanner(options, sink);
    bool all_exist = true;
    for (const std::string& path : paths) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            scanner.problem(path, std::string("cannot scan: ") + std::strerror(errno));
            all_exist = false;
            continue;
        }
        scanner.path(path);
    }
    scanner.run();
    return all_exist;
}

}  // namespace quorvane
