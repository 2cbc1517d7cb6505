// Dockerfiles (Dockerfile, dockerfile, *.Dockerfile, *.dockerfile,
// Dockerfile.*, Dockerfile-*, Containerfile, Containerfile.*, Containerfile-*):
//
//   file        := { directive } { line }
//   directive   := "#" blanks? NAME blanks? "=" blanks? VALUE     (only before
//                  anything else; "# escape=`" makes ` the escape character)
//   line        := blank-line | comment-line | instruction
//   comment-line:= blanks? "#" ...        (also between continued lines)
//   instruction := KEYWORD blanks ARGS, KEYWORD in any case; ARGS continue on
//                  the next line when a line ends in the escape character
//                  (white space after it allowed): the escape character and the
//                  line break are removed, empty and comment lines in between
//                  are dropped
//   RUN ARGS    := { "--" FLAG } ( heredocs | exec-form | shell-form )
//   heredocs    := "<<" ["-"] WORD (WORD quoted or not) ... ; the body is the
//                  lines after the instruction's line up to WORD alone (tabs
//                  removed for <<-); several may follow each other
//   exec-form   := a JSON array of strings; it runs a shell when its first
//                  element is a shell and a later one is -c (or a flag group
//                  ending in c, -ec): the element after that is the command
//   ONBUILD ARGS:= "RUN" blanks RUN-ARGS (in any case): read as a RUN
//   SHELL ARGS  := exec-form: the shell of later shell-form RUNs in the stage
//                  (FROM starts a stage with /bin/sh -c again)
//
// A shell-form RUN is one command where its text starts. "RUN <<EOF" alone
// runs its body as a script: each statement of the body is a command at its
// line. A command before heredocs ("RUN python3 <<EOF") is analysed with its
// bodies as the shell's here-documents. Shell-form RUNs under a SHELL that is
// not sh, bash, dash, ash or zsh run no shell commands and are left out.
#include <cctype>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mapped_text.hpp"
#include "readers.hpp"

namespace quorvane::scan {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim_left(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

bool is_shell(std::string_view program) {
    const std::size_t slash = program.rfind('/');
    if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
    return program == "sh" || program == "bash" || program == "dash" || program == "ash" || program == "zsh";
}

std::optional<std::vector<std::string>> json_strings(std::string_view text) {
    const nlohmann::json array = nlohmann::json::parse(text, nullptr, false);
    if (!array.is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& item : array) {
        if (!item.is_string()) return std::nullopt;
        out.push_back(item.get<std::string>());
    }
    return out;
}

// The command of an exec form that runs a shell with -c, or nothing.
std::optional<std::string> shell_command_of(const std::vector<std::string>& argv) {
    if (argv.empty() || !is_shell(argv[0])) return std::nullopt;
    for (std::size_t i = 1; i + 1 < argv.size(); ++i) {
        const std::string& arg = argv[i];
        if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-' && arg.back() == 'c') return argv[i + 1];
        if (arg.empty() || arg[0] != '-') break;
    }
    return std::nullopt;
}

struct Heredoc {
    std::string delimiter;
    bool strip_tabs;
};

// The heredoc operators of a RUN's text, in order; `rest` is the text
// without them.
std::vector<Heredoc> heredocs_of(std::string_view args, std::string& rest) {
    std::vector<Heredoc> out;
    rest.clear();
    std::size_t i = 0;
    while (i < args.size()) {
        if (args.substr(i, 2) == "<<" && args.substr(i, 3) != "<<<") {
            std::size_t j = i + 2;
            const bool strip = j < args.size() && args[j] == '-';
            if (strip) ++j;
            std::string word;
            if (j < args.size() && (args[j] == '"' || args[j] == '\'')) {
                const std::size_t close = args.find(args[j], j + 1);
                if (close != std::string_view::npos) {
                    word.assign(args.substr(j + 1, close - j - 1));
                    j = close + 1;
                }
            } else {
                while (j < args.size() && (std::isalnum(static_cast<unsigned char>(args[j])) || args[j] == '_' ||
                                           args[j] == '-' || args[j] == '.'))
                    word.push_back(args[j++]);
            }
            if (!word.empty()) {
                out.push_back({word, strip});
                i = j;
                continue;
            }
        }
        rest.push_back(args[i++]);
    }
    return out;
}

class Reader {
public:
    explicit Reader(std::string_view text) : lines_(split_lines(text)) {}

    SourceReading run() {
        std::size_t n = 0;
        // Parser directives: comment lines of the form "# name=value" at the
        // very start.
        for (; n < lines_.size(); ++n) {
            std::string_view line = trim_left(lines_[n].text);
            if (line.empty() || line.front() != '#') break;
            line = trim_left(line.substr(1));
            const std::size_t equals = line.find('=');
            if (equals == std::string_view::npos) break;
            std::string name(trim_right(line.substr(0, equals)));
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name.empty() || name.find_first_of(" \t") != std::string::npos) break;
            const std::string_view value = trim_right(trim_left(line.substr(equals + 1)));
            if (name == "escape" && (value == "`" || value == "\\")) escape_ = value.front();
        }
        while (n < lines_.size()) n = instruction(n);
        sort_and_deduplicate(reading_);
        return std::move(reading_);
    }

private:
    std::vector<Line> lines_;
    char escape_ = '\\';
    bool shell_is_posix_ = true;
    bool shell_is_zsh_ = false;
    SourceReading reading_;

    // Whether a line ends in the escape character (white space after it
    // allowed); `body` is the line without it.
    bool continues(std::string_view line, std::string_view& body) const {
        const std::string_view trimmed = trim_right(line);
        if (!trimmed.empty() && trimmed.back() == escape_) {
            body = trimmed.substr(0, trimmed.size() - 1);
            return true;
        }
        body = line;
        return false;
    }

    // Reads the instruction at line n; returns the line after it.
    std::size_t instruction(std::size_t n) {
        const Line& first = lines_[n];
        const std::string_view lead = trim_left(first.text);
        if (lead.empty() || lead.front() == '#') return n + 1;
        std::size_t k = 0;
        while (k < lead.size() && std::isalpha(static_cast<unsigned char>(lead[k]))) ++k;
        std::string keyword(lead.substr(0, k));
        for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::size_t args_column = static_cast<std::size_t>(lead.data() - first.text.data()) + k + 1;

        // The arguments over continued lines, with their places.
        MappedText args;
        std::string_view body;
        std::size_t m = n;
        bool more = continues(first.text, body);
        std::string_view part = body.substr(args_column - 1);
        std::size_t skip = 0;
        while (skip < part.size() && is_blank(part[skip])) ++skip;
        args.append(part.substr(skip), {first.number, args_column + skip});
        while (more && ++m < lines_.size()) {
            const std::string_view next = lines_[m].text;
            const std::string_view next_lead = trim_left(next);
            if (next_lead.empty() || next_lead.front() == '#') continue;  // dropped, the instruction goes on
            more = continues(next, body);
            args.append(body, {lines_[m].number, 1});
        }
        std::size_t after = m + 1;

        if (keyword == "FROM") {
            shell_is_posix_ = true;
            shell_is_zsh_ = false;
        } else if (keyword == "SHELL") {
            if (auto argv = json_strings(args.text()); argv && !argv->empty()) {
                shell_is_posix_ = is_shell((*argv)[0]);
                shell_is_zsh_ = shell_is_posix_ && (*argv)[0].size() >= 3 &&
                                (*argv)[0].compare((*argv)[0].size() - 3, 3, "zsh") == 0;
            }
        } else if (keyword == "RUN") {
            after = run(args, after);
        } else if (keyword == "ONBUILD") {
            // ONBUILD RUN ...: the RUN of every image built FROM this one.
            const std::string& text = args.text();
            std::size_t word = 0;
            while (word < text.size() && std::isalpha(static_cast<unsigned char>(text[word]))) ++word;
            std::string inner(text.substr(0, word));
            for (char& c : inner) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            std::size_t start = word;
            while (start < text.size() && is_blank(text[start])) ++start;
            if (inner == "RUN" && start > word) {
                MappedText rest;
                rest.append_from(args, start, text.size());
                after = run(rest, after);
            }
        }
        return after;
    }

    // A RUN's arguments; `after` is the line after them. Returns the line
    // after the instruction and its here-document bodies.
    std::size_t run(const MappedText& args, std::size_t after) {
        const std::string& text = args.text();
        std::size_t start = 0;
        // Flags: --mount=..., --network=..., --security=...
        while (text.compare(start, 2, "--") == 0) {
            while (start < text.size() && !is_blank(text[start])) ++start;
            while (start < text.size() && is_blank(text[start])) ++start;
        }
        const std::string_view command = std::string_view(text).substr(start);
        const SourcePosition where = args.position_of(start);
        if (!command.empty() && command.front() == '[') {
            if (auto argv = json_strings(command)) {
                if (auto inner = shell_command_of(*argv))
                    reading_.commands.push_back({std::move(*inner), where, is_shell_zsh((*argv)[0]), {}, {}});
                return after;
            }
        }
        std::string rest;
        const std::vector<Heredoc> heredocs = heredocs_of(command, rest);
        if (heredocs.empty()) {
            if (shell_is_posix_ && !trim_left(command).empty())
                reading_.commands.push_back(args.command(start, trim_right(command).size(), shell_is_zsh_));
            return after;
        }
        // The bodies follow the instruction's last line.
        std::vector<MappedText> bodies;
        std::size_t m = after;
        for (const Heredoc& heredoc : heredocs) {
            MappedText body;
            for (; m < lines_.size(); ++m) {
                std::string_view line = lines_[m].text;
                std::size_t tabs = 0;
                if (heredoc.strip_tabs)
                    while (tabs < line.size() && line[tabs] == '\t') ++tabs;
                line.remove_prefix(tabs);
                if (line == heredoc.delimiter) {
                    ++m;
                    break;
                }
                body.append(line, {lines_[m].number, tabs + 1});
                body.append_synthetic("\n");
            }
            bodies.push_back(std::move(body));
        }
        if (!shell_is_posix_) return m;
        if (trim_left(trim_right(rest)).empty()) {
            // RUN <<EOF: the body is the script.
            if (!bodies.empty()) add_statements(bodies.front(), shell_is_zsh_, reading_.commands);
        } else {
            // A command reading the bodies as here-documents.
            MappedText whole;
            whole.append_from(args, start, start + trim_right(command).size());
            for (std::size_t h = 0; h < heredocs.size(); ++h) {
                whole.append_synthetic("\n");
                whole.append_from(bodies[h], 0, bodies[h].text().size());
                whole.append_synthetic(heredocs[h].delimiter);
            }
            reading_.commands.push_back(whole.command(0, whole.text().size(), shell_is_zsh_));
        }
        return m;
    }

    bool is_shell_zsh(std::string_view program) const {
        return program.size() >= 3 && program.substr(program.size() - 3) == "zsh";
    }
};

}  // namespace

SourceReading read_dockerfile(std::string_view text) { return Reader(text).run(); }

}  // namespace quorvane::scan
