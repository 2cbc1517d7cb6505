// Argument scanning, context conversion, standard input and output, and
// making texts printable.
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <system_error>

#include "cli.hpp"
#include "quorvane/policy.hpp"
#include "text/utf8.hpp"

namespace quorvane::cli {

// Accepts both "--cwd DIR" and "--cwd=DIR". The first form moves `i` onto the value, so the
// caller's own increment then passes both arguments; the second leaves `i` alone. On false neither
// `i` nor `value` has changed, which lets callers try one name after another.
bool take_option_value(std::string_view name, int& i, int argc, char** argv, std::string& value) {
    const std::string_view arg = argv[i];
    if (arg == name) {
        if (i + 1 >= argc) throw UsageError("option " + std::string(name) + " needs a value");
        value = argv[++i];
        return true;
    }
    // The '=' must follow the name directly, so "--cwdx=1" is not taken for "--cwd". "--cwd=" is
    // accepted and gives an empty value.
    if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

// Callers narrow the result to a byte, so `max` must fit the type they store it in.
std::size_t parse_count(std::string_view option, std::string_view text, std::size_t max) {
    std::size_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    const bool digits_only = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    // from_chars reports overflow through `error`, so a number too long for size_t is refused here
    // and never wraps. Empty text and signs fail the digit check, and the rejected text is
    // shortened and escaped before it enters the message.
    if (!digits_only || error != std::errc() || ptr != end || value > max)
        throw UsageError("option " + std::string(option) + " needs a whole number from 0 to " +
                         std::to_string(max) + ", not '" + printable_message(text, 40) + "'");
    return value;
}

// A repeated single-valued option replaces the earlier value, while each --protect adds a path.
// `given` is set only once an option has been consumed; on false the argument is left for the
// caller to interpret.
bool ContextOptions::take(int& i, int argc, char** argv) {
    std::string value;
    std::optional<std::string>* slot = nullptr;
    if (take_option_value("--cwd", i, argc, argv, value)) slot = &cwd;
    else if (take_option_value("--project-root", i, argc, argv, value)) slot = &project_root;
    else if (take_option_value("--home-dir", i, argc, argv, value)) slot = &home_dir;
    else if (take_option_value("--shell", i, argc, argv, value)) slot = &shell;
    else if (take_option_value("--protect", i, argc, argv, value)) protected_paths.push_back(std::move(value));
    else return false;
    if (slot != nullptr) *slot = std::move(value);
    given = true;
    return true;
}

// With Shell::Exact only "zsh" counts; otherwise the base name decides, so "/bin/zsh" counts too.
// Without a shell `is_zsh` is false in both modes.
AnalysisContext ContextOptions::build(Shell shell_match) const {
    AnalysisContext context;
    context.cwd = cwd;
    context.project_root = project_root;
    context.home_dir = home_dir;
    context.protected_paths = protected_paths;
    context.is_zsh = shell && (shell_match == Shell::Exact ? *shell == "zsh" : shell_is_zsh(*shell));
    return context;
}

// True just for values the two matching modes of build() read differently: "/bin/zsh" gives true,
// "zsh" and "/bin/bash" give false.
bool ContextOptions::shell_is_zsh_path() const { return shell && *shell != "zsh" && shell_is_zsh(*shell); }

bool take_decision_option(int& i, int argc, char** argv, DecisionPolicy& policy) {
    std::string value;
    if (take_option_value("--allow-up-to", i, argc, argv, value))
        policy.allow_up_to = static_cast<std::uint8_t>(parse_count("--allow-up-to", value, kMaxScore));
    else if (take_option_value("--deny-from", i, argc, argv, value))
        policy.deny_from = static_cast<std::uint8_t>(parse_count("--deny-from", value, kBeyondMaxScore));
    else if (take_option_value("--max-bytes", i, argc, argv, value))
        policy.max_bytes = parse_count("--max-bytes", value, std::size_t{1} << 40);
    else if (take_option_value("--project-writes", i, argc, argv, value)) {
        if (value != "ask" && value != "allow")
            throw UsageError("option --project-writes needs ask or allow, not '" + printable_message(value, 40) + "'");
        policy.project_writes_ask = value == "ask";
    } else
        return false;
    return true;
}

// A key of the wrong type is treated as absent, not as an error, so {"cwd": 5} leaves `cwd` unset.
AnalysisContext context_from_json(const nlohmann::json& object) {
    AnalysisContext context;
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    context.cwd = text("cwd");
    context.project_root = text("project_root");
    context.home_dir = text("home_dir");
    if (const auto it = object.find("protected_paths"); it != object.end() && it->is_array()) {
        // The list is taken whole or not at all: ["/a", 3] yields no protected paths.
        bool all_strings = true;
        for (const auto& element : *it) all_strings = all_strings && element.is_string();
        if (all_strings)
            for (const auto& element : *it) context.protected_paths.push_back(element.get<std::string>());
    }
    // An absent shell compares unequal to "zsh", and a path such as "/bin/zsh" does not count
    // here.
    context.is_zsh = text("shell") == "zsh";
    return context;
}

// A home directory the caller has already set wins, even an empty one; the environment fills only
// an absent value.
void home_from_environment(AnalysisContext& context) {
    if (!context.home_dir) context.home_dir = user_home_directory(std::getenv("HOME"));
}

std::string read_all_stdin() {
    std::string data;
    char buffer[65536];
    for (;;) {
        // A read may return fewer bytes than asked for, so only a result of 0 means end of input.
        // A read interrupted by a signal is repeated.
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n > 0) {
            data.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return data;
        } else if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "cannot read standard input");
        }
    }
}

// One write may take only part of the text, so the rest is offered again until nothing is left.
// False can therefore come after some bytes have already gone out.
bool write_stdout(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(1, text.data(), text.size());
        if (n > 0) text.remove_prefix(static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR) continue;
        else return false;
    }
    return true;
}

// Works on bytes, so a two-byte UTF-8 letter becomes two \x escapes. `max` is compared with the
// output before each byte, and an escape adds four characters: with max 40, a length of 39 can
// grow to 43, then to 46 with the dots.
std::string printable_message(std::string_view text, std::size_t max) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char ch : text) {
        if (out.size() >= max) {
            out.append("...");
            break;
        }
        // Without the cast, a byte above 0x7F could be negative where char is signed and would
        // index outside kHex.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(ch);
        } else {
            out.append("\\x");
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

namespace {

// Selects characters that could drive the terminal or make the text display in a different order
// from the one it is stored in.
bool needs_escape(std::int32_t cp) {
    return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)  // C0, DEL, C1
           || cp == 0x061C || cp == 0x200E || cp == 0x200F       // bidirectional marks
           || (cp >= 0x2028 && cp <= 0x202E)                     // separators, embeddings, overrides
           || (cp >= 0x2066 && cp <= 0x2069);                    // isolates
}

}  // namespace

std::string terminal_safe(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    const auto hex_byte = [&out](unsigned byte) {
        out.append("\\x");
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
    };
    text::visit_chars(text, [&](const text::Decoded& d, std::size_t at) {
        if (!d.well_formed()) {
            // Malformed bytes have no code point to show, so each is written as its own hex pair.
            for (std::size_t k = 0; k < d.length; ++k) hex_byte(static_cast<unsigned char>(text[at + k]));
        } else if (!needs_escape(d.code_point)) {
            out.append(text.substr(at, d.length));
        } else if (d.code_point < 0x80) {
            switch (d.code_point) {
                case '\t': out.append("\\t"); break;
                case '\n': out.append("\\n"); break;
                case '\r': out.append("\\r"); break;
                default: hex_byte(static_cast<unsigned>(d.code_point));
            }
        } else {
            // A 32-bit value has at most eight hex digits, so to_chars cannot run out of room.
            char buffer[16];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint32_t>(d.code_point), 16).ptr;
            out.append("\\u{");
            out.append(buffer, end);
            out.push_back('}');
        }
        return false;
    });
    return out;
}

// NO_COLOR counts as soon as it exists, even with an empty value.
bool colour_wanted() { return ::isatty(1) == 1 && std::getenv("NO_COLOR") == nullptr; }

}  // namespace quorvane::cli
