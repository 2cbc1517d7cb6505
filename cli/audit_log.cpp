// The hook's audit log: one JSON line per answered event, appended with a
// single write so that hooks running at the same time never mix their lines.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "cli.hpp"
#include "quorvane/json.hpp"

namespace quorvane::cli {
namespace {

void append_optional(std::string& out, const std::optional<std::string>& text) {
    // An absent value is a bare null, which readers can tell from an empty string, written as "".
    if (text) append_json_string(out, *text);
    else out.append("null");
}

// 2026-12-14T19:40:02.123Z
std::string utc_time(std::chrono::system_clock::time_point when) {
    const auto since_epoch = when.time_since_epoch();
    // floor rounds down even before 1970, so the milliseconds stay within 0 to 999: -1 ms splits
    // into second -1 and 999 ms.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch - seconds).count();
    const std::time_t whole = seconds.count();
    std::tm parts{};
    ::gmtime_r(&whole, &parts);
    char buffer[96];
    // tm counts years from 1900 and months from 0. The padding matters in the fraction: 7 ms must
    // read .007.
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(millis));
    return buffer;
}

}  // namespace

// Text from the record goes through append_json_string, so quotes and line breaks in a command
// cannot split the line. The closing newline belongs to the line, so that append_audit_line can
// write it whole.
std::string audit_line(const AuditRecord& record) {
    std::string out = "{\"time\":\"";
    out.append(utc_time(record.time));
    out.append("\",\"format\":");
    append_json_string(out, record.format);
    out.append(",\"cwd\":");
    append_optional(out, record.cwd);
    out.append(",\"project_root\":");
    append_optional(out, record.project_root);
    out.append(",\"command\":");
    append_optional(out, record.command);
    out.append(",\"decision\":");
    append_json_string(out, record.decision);
    out.append(",\"rule\":");
    append_json_string(out, record.rule);
    out.append(",\"score\":");
    out.append(record.score ? std::to_string(*record.score) : std::string("null"));
    out.append(",\"micros\":");
    out.append(std::to_string(record.micros));
    out.append("}\n");
    return out;
}

// Returns nothing on success and the reason on failure.
std::optional<std::string> append_audit_line(const std::string& path, std::string_view line) {
    // c_str() would end at the NUL, and open would act on a shorter path.
    if (path.find('\0') != std::string::npos) return "the log path holds a NUL byte";
    // O_APPEND makes each write land at the current end of the file, whatever other processes have
    // added. The mode applies only when the file is created.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return std::string(std::strerror(errno));
    std::optional<std::string> failure;
    for (;;) {
        const ssize_t written = ::write(fd, line.data(), line.size());
        // Interrupted before anything was written, so trying again cannot duplicate the line. A
        // short write is reported and not continued, since the rest could land after another
        // process's line.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) failure = std::string(std::strerror(errno));
        else if (static_cast<std::size_t>(written) != line.size()) failure = "short write";
        break;
    }
    // close can report a delayed write error; it is kept only when no earlier failure explains
    // more.
    if (::close(fd) != 0 && !failure) failure = std::string(std::strerror(errno));
    return failure;
}

}  // namespace quorvane::cli
