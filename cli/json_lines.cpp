// JSON lines on standard input, shared by the classifying and deciding
// modes: the line reader and the wording of a line that is not JSON.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <nlohmann/json.hpp>

#include "cli.hpp"

namespace quorvane::cli {

bool LineReader::next(std::string& line) {
    for (;;) {
        // Bytes before `scanned_` hold no line feed: a long line is
        // searched once, not once per chunk read.
        const std::size_t newline = buffer_.find('\n', std::max(start_, scanned_));
        if (newline != std::string::npos) {
            line.assign(buffer_, start_, newline - start_);
            start_ = scanned_ = newline + 1;
            return true;
        }
        if (eof_) {
            if (start_ == buffer_.size()) return false;
            line.assign(buffer_, start_);
            start_ = buffer_.size();
            return true;
        }
        buffer_.erase(0, start_);
        start_ = 0;
        scanned_ = buffer_.size();
        before_wait_();
        char chunk[65536];
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n > 0) buffer_.append(chunk, static_cast<std::size_t>(n));
        else if (n == 0) eof_ = true;
        else if (errno != EINTR)
            throw std::system_error(errno, std::generic_category(), "cannot read standard input");
    }
}

std::optional<std::string> read_command_line(const std::string& line, std::string& command, nlohmann::json& value) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) return "empty line";
    try {
        value = nlohmann::json::parse(line);
    } catch (const nlohmann::json::parse_error& error) {
        return json_error_text(error.what(), error.byte);
    }
    if (value.is_string()) {
        command = value.get<std::string>();
        return std::nullopt;
    }
    if (!value.is_object()) return "expected a command string or an object with a \"command\" string";
    const auto found = value.find("command");
    if (found == value.end() || !found->is_string()) return "\"command\" must be a string";
    command = found->get<std::string>();
    return std::nullopt;
}

std::string json_error_text(std::string_view what, std::size_t byte) {
    std::string_view text = what;
    if (const auto bracket = text.find("] "); bracket != std::string_view::npos) text.remove_prefix(bracket + 2);
    // "parse error at line 1, column 7: syntax error ..." -> "syntax error ..."
    if (const auto colon = text.find(": "); colon != std::string_view::npos && text.starts_with("parse error"))
        text.remove_prefix(colon + 2);
    return "invalid JSON at byte " + std::to_string(byte) + ": " + printable_message(text);
}

}  // namespace quorvane::cli
