// Finding and reading the one rules file of a call. The first candidate that
// exists is the only one read; any failure to read or parse it is reported
// as one line on the error stream and the call goes on without rules.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "files.hpp"
#include "quorvane/project_rules.hpp"
#include "text/utf8.hpp"

namespace quorvane {
namespace rules_files {

std::string join_path(std::string_view base, std::string_view name) {
    std::string path(base);
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
    return path;
}

bool entry_exists(const std::string& path) noexcept {
    // No file system entry has a NUL byte in its name.
    if (path.find('\0') != std::string::npos) return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const noexcept { return fd_; }

private:
    int fd_;
};


std::string failure_line(std::string_view what, std::string_view path, std::string_view detail) {
    std::string line = "quorvane: failed to ";
    line.append(what).append(" ").append(path).append(": ").append(detail).push_back('\n');
    return line;
}

FileCache<LoadedFile>& rules_file_cache() {
    static FileCache<LoadedFile> cache;
    return cache;
}

LoadedFile read_rules_file(const std::string& path, const EntryStatus& status, bool& keep) {
    LoadedFile loaded;
    loaded.status = FileStatus::Failed;
    std::string text;
    EntryStatus opened;
    if (auto failure = read_whole_file(path, text, &opened)) {
        // Kept only for a failure of the content (not UTF-8): one to open or
        // read may pass with the permissions of a directory above.
        keep = opened.exists && opened == status && *failure == std::strerror(EILSEQ);
        loaded.failure = failure_line("read", path, *failure);
        return loaded;
    }
    keep = opened == status;
    RulesSyntaxError syntax_error;
    loaded.rules = parse_project_rules(text, &loaded.warnings, &syntax_error);
    if (!loaded.rules) {
        loaded.failure = failure_line("parse", path, "invalid TOML or rule format");
        loaded.warnings.clear();
        loaded.syntax_error = std::move(syntax_error);
        return loaded;
    }
    loaded.status = FileStatus::Loaded;
    return loaded;
}

}  // namespace

void write_message(std::FILE* errors, std::string_view line) {
    if (errors == nullptr || line.empty()) return;
    std::fwrite(line.data(), 1, line.size(), errors);
    std::fflush(errors);
}

std::optional<std::string> read_whole_file(const std::string& path, std::string& text, EntryStatus* opened) {
    // Non-blocking so that opening a FIFO cannot hang; such entries are
    // refused below anyway.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) return std::string(std::strerror(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return std::string(std::strerror(errno));
    if (opened != nullptr) *opened = status_from(info);
    if (S_ISDIR(info.st_mode)) return std::string(std::strerror(EISDIR));
    if (!S_ISREG(info.st_mode)) return std::string("not a regular file");

    if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) < text.max_size())
        text.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::string(std::strerror(errno));
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (!text::is_valid_utf8(text)) return std::string(std::strerror(EILSEQ));
    return std::nullopt;
}

std::shared_ptr<const LoadedFile> cached_rules_file(const std::string& path, const EntryStatus& status) {
    if (!status.exists) {
        static const auto missing = std::make_shared<const LoadedFile>();
        return missing;
    }
    return rules_file_cache().get(path, status, [&](bool& keep) { return read_rules_file(path, status, keep); });
}

}  // namespace rules_files

std::optional<ProjectRules> load_project_rules(const AnalysisContext* context, const char* home,
                                               std::FILE* errors) {
    using namespace rules_files;
    std::shared_ptr<const LoadedFile> chosen;
    std::string previous;  // a candidate named twice (cwd and root the same) is looked at once
    const auto consider = [&](std::string candidate) {
        if (chosen || candidate == previous) return;
        const EntryStatus status = entry_status(candidate);
        if (status.exists) chosen = cached_rules_file(candidate, status);
        previous = std::move(candidate);
    };
    if (context != nullptr && context->project_root) consider(join_path(*context->project_root, kProjectFile));
    if (context != nullptr && context->cwd) consider(join_path(*context->cwd, kProjectFile));
    if (home != nullptr && text::is_valid_utf8(home)) consider(join_path(home, kUserFile));
    if (!chosen) return std::nullopt;
    write_message(errors, chosen->failure);
    return chosen->rules;
}

std::optional<ProjectRules> load_project_rules(const AnalysisContext* context) {
    return load_project_rules(context, std::getenv("HOME"), stderr);
}

}  // namespace quorvane
