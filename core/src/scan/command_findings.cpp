// The scan's own rules over one command: downloads run without a check,
// secrets echoed or put into URLs, world-writable modes, rm -r of a variable
// that may be empty or split, eval of variables, TLS checks turned off. The
// simple commands come from the command's parse and from the parses of the
// scripts nested in it (substitutions, compound bodies), to a depth of three;
// wrappers (sudo, env, command, exec, nohup, nice, time) are looked through.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "mapped_text.hpp"
#include "parser/parser.hpp"
#include "scan_detail.hpp"

namespace quorvane::scan {
namespace {

// Counts the command itself as the first level: script() runs at depths 0, 1 and 2, so a
// substitution within a substitution is still checked and a third one inside it is not.
constexpr std::size_t kMaxDepth = 3;

constexpr std::array<std::string_view, 7> kWrappers = {"sudo", "doas", "env", "command", "exec", "nohup", "nice"};

// The filter handed to parse_command for nested scripts. It turns none down, because the rules
// here look at whatever a substitution or compound body holds.
bool always(std::string_view, const ParsedCommand&) { return true; }

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 have where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A word with its quotes taken off (enough for names and option spellings).
std::string bare(std::string_view raw) {
    // The result is a copy, so a place in it is not a place in the command. Callers that report a
    // position or look for expansions keep the raw view beside it.
    std::string out;
    for (const char c : raw)
        if (c != '"' && c != '\'' && c != '\\') out.push_back(c);
    return out;
}

bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// One parameter expansion of a word: $NAME, ${NAME...}, $1.
struct Expansion {
    std::size_t offset;  // of the '$'
    std::size_t end;     // after it
    std::string_view name;
    std::string_view operation;  // what follows the name inside braces (":?", ":-x")
    bool quoted;                 // inside double quotes
};

// The parameter expansions of a raw word outside single quotes.
std::vector<Expansion> expansions(std::string_view raw) {
    // Walks the word once, tracking quotes. For "${DIR:-/tmp}/x" with its quotes, the result is
    // offset 1, end 13, name DIR, operation :-/tmp, quoted true. Names and operations are views
    // into raw, so raw's buffer must outlive the result.
    std::vector<Expansion> out;
    bool double_quoted = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\\') {
            // An escaped character is stepped over, so \$NAME is no expansion and \" does not
            // toggle the quoting state.
            ++i;
        } else if (c == '\'' && !double_quoted) {
            // Nothing expands inside single quotes, so the scan jumps to the closing one. Without
            // a closing quote it jumps to the end and the loop stops. Inside double quotes a
            // single quote is an ordinary character and does not get here.
            const std::size_t close = raw.find('\'', i + 1);
            i = close == std::string_view::npos ? raw.size() : close;
        } else if (c == '"') {
            double_quoted = !double_quoted;
        } else if (c == '$' && i + 1 < raw.size()) {
            std::size_t j = i + 1;
            if (raw[j] == '{') {
                std::size_t k = j + 1;
                while (k < raw.size() && is_name_char(raw[k])) ++k;
                const std::size_t close = raw.find('}', k);
                // Forms with no name right after the brace, such as ${#X} or ${!X}, and braces
                // left open yield nothing; scanning goes on at the next character.
                if (k == j + 1 || close == std::string_view::npos) continue;
                out.push_back({i, close + 1, raw.substr(j + 1, k - j - 1), raw.substr(k, close - k), double_quoted});
                i = close;
            } else if (is_name_start(raw[j])) {
                while (j < raw.size() && is_name_char(raw[j])) ++j;
                out.push_back({i, j, raw.substr(i + 1, j - i - 1), {}, double_quoted});
                // Stops on the name's last character, since the loop's own ++i then moves to the
                // one after it. In $A$B this is what lets the second $ be seen.
                i = j - 1;
            } else if (std::isdigit(static_cast<unsigned char>(raw[j])) || raw[j] == '@' || raw[j] == '*') {
                // One character only, as in the shell: $10 is $1 followed by a literal 0.
                out.push_back({i, j + 1, raw.substr(j, 1), {}, double_quoted});
                i = j;
            }
        }
    }
    return out;
}

// Matches -x and -xyz. A lone - (standard input or output) and long options starting with -- are
// not clusters.
bool is_short_cluster(std::string_view word) { return word.size() >= 2 && word[0] == '-' && word[1] != '-'; }

bool is_false(std::string_view value) {
    const std::string v = lower(bare(value));
    return v == "false" || v == "0" || v == "no" || v == "off";
}

// A simple command with its wrappers looked through.
struct View {
    // A reference, and args holds views, so a View must not outlive the parsed command it was made
    // from.
    const SimpleCommand& simple;
    std::string base;                   // of the program run; empty without one
    std::vector<std::string_view> args;  // its arguments, raw
};

std::string base_of(std::string_view raw) { return std::string(command_basename(bare(raw))); }

View view_of(const SimpleCommand& simple) {
    // Treats the program and its arguments as one word list and moves i past one wrapper per
    // round. For "sudo -u root env A=1 rm -rf x", i goes from 0 (sudo) to 3 (env) to 5 (rm), which
    // leaves base rm and arguments -rf and x.
    View view{simple, {}, {}};
    if (!simple.executable) return view;
    std::vector<std::string_view> words{*simple.executable};
    for (const Argument& argument : simple.arguments) words.push_back(argument.text);
    std::size_t i = 0;
    // At most four wrappers are peeled off; whatever word comes after the fourth is taken as the
    // program, even if it is a wrapper too.
    for (int rounds = 0; rounds < 4 && i < words.size(); ++rounds) {
        const std::string base = base_of(words[i]);
        if (std::find(kWrappers.begin(), kWrappers.end(), base) == kWrappers.end()) break;
        std::size_t j = i + 1;
        while (j < words.size()) {
            const std::string word = bare(words[j]);
            // The -- ends the wrapper's own options, so the next word is the program whatever it
            // looks like.
            if (word == "--") {
                ++j;
                break;
            }
            if (!word.empty() && word[0] == '-') {
                // sudo's options that take a value
                if (base == "sudo" && word.size() == 2 &&
                    std::string_view("ugChprtUD").find(word[1]) != std::string_view::npos)
                    ++j;
                // In "nice -n 10 make" the 10 belongs to -n; without this extra step it would be
                // taken for the program.
                if (base == "nice" && word == "-n") ++j;
                ++j;
                continue;
            }
            // Only env is given this treatment: its NAME=value words come before the program and
            // are not the program themselves.
            if (base == "env" && word.find('=') != std::string::npos) {
                ++j;
                continue;
            }
            break;
        }
        // The wrapper had nothing left to run, as in a bare "env" or "env A=1". The base stays
        // empty, and simple() then applies only the TLS rule.
        if (j >= words.size()) return view;
        i = j;
    }
    view.base = base_of(words[i]);
    view.args.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    return view;
}

// Whether a shell or interpreter reads its program from standard input.
bool runs_standard_input(const View& view, const CodeTool& tool) {
    for (const std::string_view raw : view.args) {
        const std::string word = bare(raw);
        // An explicit request for standard input settles the matter, so "bash -s -- arg" counts
        // although an operand follows.
        if (word == "-" || word == "-s") return true;
        if (word == "--") continue;
        if (is_short_cluster(word)) {
            // With a code option the program is the argument and standard input is only data. For
            // sh, whose code_options is c, "-ec" matches at its c and gives false, while "-x"
            // passes and the search goes on.
            if (word.find_first_of(tool.code_options, 1) != std::string::npos) return false;
            continue;
        }
        if (word.starts_with("--")) continue;
        return false;  // a script operand
    }
    // No operand and no code option was found, as in "| sh" or "| bash -x", so the program is read
    // from standard input.
    return true;
}

// Whether a downloader writes what it fetches to standard output.
bool downloads_to_output(const View& view) {
    const bool wget = view.base == "wget";
    // The letter that names the output file differs: -O for wget, -o for curl, where -O instead
    // saves under the remote name.
    const char output = wget ? 'O' : 'o';
    for (std::size_t i = 0; i < view.args.size(); ++i) {
        const std::string word = bare(view.args[i]);
        const std::string next = i + 1 < view.args.size() ? bare(view.args[i + 1]) : std::string();
        auto to_output = [](std::string_view target) { return target == "-" || target == "/dev/stdout"; };
        // The first output option met decides the answer; later ones are not looked at. When it is
        // the last word, next is empty and the answer is false.
        if (word == "--output" || word == "--output-document") return to_output(next);
        if (word.starts_with("--output=") || word.starts_with("--output-document="))
            return to_output(word.substr(word.find('=') + 1));
        if (!wget && (word == "--remote-name" || word == "--remote-name-all")) return false;
        if (is_short_cluster(word)) {
            const std::size_t at = word.find(output);
            if (at != std::string::npos) {
                // The target may be attached or be the next word. In "-qO-" the O is at 2 and rest
                // is "-", so the output is standard output; in "-O -" rest is empty and next is
                // tested.
                const std::string rest = word.substr(at + 1);
                return rest.empty() ? to_output(next) : to_output(rest);
            }
            if (!wget && word.find('O') != std::string::npos) return false;
        }
    }
    // Without an output option the defaults apply: curl writes to standard output, wget to a file.
    return !wget;
}

// Whether an argument substitutes the output of a downloader: $(curl ...),
// `wget ...`, <(curl ...).
bool substitutes_download(std::string_view raw) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        std::size_t j;
        if (raw.substr(i, 2) == "$(" || raw.substr(i, 2) == "<(") j = i + 2;
        else if (raw[i] == '`') j = i + 1;
        else continue;
        while (j < raw.size() && (raw[j] == ' ' || raw[j] == '\t')) ++j;
        // Only the first word after the opening is read, up to a blank, a closing parenthesis or a
        // backquote. In "$(/usr/bin/curl -s URL)" that is /usr/bin/curl, whose base name is then
        // looked up as a downloader.
        std::size_t k = j;
        while (k < raw.size() && raw[k] != ' ' && raw[k] != '\t' && raw[k] != ')' && raw[k] != '`') ++k;
        const CodeTool* tool = code_tool(command_basename(raw.substr(j, k - j)));
        if (tool != nullptr && tool->role == CodeRole::Downloader) return true;
    }
    return false;
}

// A mode that gives every user write access (not a sticky directory's).
bool world_writable_mode(std::string_view raw) {
    const std::string mode = bare(raw);
    const bool octal = std::all_of(mode.begin(), mode.end(), [](char c) { return c >= '0' && c <= '7'; });
    if (!mode.empty() && mode.size() <= 4 && octal) {
        // The first of four digits holds the special bits, and its lowest bit is the sticky one:
        // 1777 is let through, while 0777 goes on to the next test.
        if (mode.size() == 4 && ((mode[0] - '0') & 1) != 0) return false;
        // The last digit is for other users and 2 is its write bit: 777 and 666 match, 775 does
        // not (5 & 2 is 0).
        return ((mode.back() - '0') & 2) != 0;
    }
    // Symbolic modes are read clause by clause: in "u+x,o+w" the second clause has who = o and
    // rest = +w, and matches. A clause without a who, such as +w, does not match, since chmod then
    // applies the umask.
    std::size_t start = 0;
    while (start <= mode.size()) {
        const std::size_t comma = std::min(mode.find(',', start), mode.size());
        const std::string_view clause = std::string_view(mode).substr(start, comma - start);
        std::size_t who_end = 0;
        while (who_end < clause.size() && std::string_view("ugoa").find(clause[who_end]) != std::string_view::npos)
            ++who_end;
        const std::string_view who = clause.substr(0, who_end);
        const std::string_view rest = clause.substr(who_end);
        if ((who.find('o') != std::string_view::npos || who.find('a') != std::string_view::npos) && !rest.empty() &&
            (rest[0] == '+' || rest[0] == '=') && rest.find('w') != std::string_view::npos)
            return true;
        // After the last clause comma equals the size, so start becomes size + 1 and the loop
        // ends; an empty mode goes through once and gives false.
        start = comma + 1;
    }
    return false;
}

// Matches when any one of the letters occurs in a cluster, so "rR" finds both -rf and -fR. Words
// after -- are operands and are not searched.
bool has_short_letter(const View& view, std::string_view letters, std::string_view long_option) {
    for (const std::string_view raw : view.args) {
        const std::string word = bare(raw);
        if (word == "--") break;
        if (word == long_option) return true;
        if (is_short_cluster(word) && word.find_first_of(letters, 1) != std::string::npos) return true;
    }
    return false;
}

class Checker {
public:
    Checker(const SourceCommand& command, std::vector<Finding>& out) : command_(command), out_(out) {}

    void script(const ParsedCommand& parsed, const std::vector<std::string_view>& nested, std::size_t depth) {
        const std::size_t n = parsed.commands.size();
        // operators[i] joins commands i and i + 1, so there must be exactly one fewer operator
        // than commands. Otherwise an operator cannot be tied to its neighbours: no command counts
        // as piped and the pipeline rule is left out.
        const bool aligned = parsed.operators.size() + 1 == n;
        for (std::size_t i = 0; i < n; ++i) {
            const bool piped = aligned && i + 1 < n && parsed.operators[i] == ShellOperator::Pipe;
            simple(parsed.commands[i], piped);
        }
        if (aligned) downloads_piped(parsed);
        if (depth + 1 >= kMaxDepth) return;
        for (const std::string_view inner : nested) {
            // Receives the scripts found inside inner, which the recursive call then walks one
            // level further down.
            std::vector<std::string_view> deeper;
            const ParsedCommand parsed_inner = parse_command(inner, NestedRequest{always, deeper});
            script(parsed_inner, deeper, depth + 1);
        }
    }

private:
    const SourceCommand& command_;
    std::vector<Finding>& out_;

    std::size_t offset_of(std::string_view part) const {
        const auto* begin = command_.text.data();
        // A view that does not point into the command's text gives 0, so the finding is placed at
        // the start of the command rather than at a meaningless distance.
        if (part.data() < begin || part.data() > begin + command_.text.size()) return 0;
        return static_cast<std::size_t>(part.data() - begin);
    }

    void add(FindingKind kind, Severity severity, std::string_view part, std::string message) {
        // Both the position and the shown text come from where part lies in memory, so part must
        // be a raw view of the command, not a copy made by bare().
        const std::size_t offset = offset_of(part);
        out_.push_back({kind, severity, position_in_command(command_, offset), std::move(message),
                        shown_text(command_, offset, offset + part.size()), {}});
    }

    // What an opaque word of the command's text at `offset` stands for.
    std::string_view opaque_value(std::size_t offset) const {
        // values runs in the order of the opaque words, so the number of them before offset is the
        // index: the third one has two before it and takes values[2]. With too few values the
        // result is empty.
        std::size_t index = 0;
        for (std::size_t at = command_.text.find(kOpaqueWord); at != std::string::npos && at < offset;
             at = command_.text.find(kOpaqueWord, at + 1))
            ++index;
        return index < command_.values.size() ? std::string_view(command_.values[index]) : std::string_view();
    }

    // The secret a word refers to ($TOKEN, ${{ secrets.X }}), or empty.
    std::string secret_in(std::string_view raw) const {
        // Plain parameters are judged by name alone and come first; the opaque words are judged by
        // the text they replaced.
        for (const Expansion& expansion : expansions(raw))
            if (is_secret_name(expansion.name)) return "$" + std::string(expansion.name);
        for (std::size_t at = raw.find(kOpaqueWord); at != std::string_view::npos; at = raw.find(kOpaqueWord, at + 1)) {
            const std::string_view value = opaque_value(offset_of(raw) + at);
            const std::string lowered = lower(value);
            if (lowered.find("secrets.") != std::string::npos || lowered.find("github.token") != std::string::npos)
                return std::string(value);
        }
        return {};
    }

    void simple(const SimpleCommand& command, bool piped) {
        const View view = view_of(command);
        // Runs before the test for an empty base, because a command made only of assignments has
        // no program and can still turn certificate checks off.
        tls(command, view);
        if (view.base.empty()) return;
        const CodeTool* tool = code_tool(view.base);
        if (tool != nullptr && tool->role != CodeRole::Downloader) {
            // Covers shells, interpreters and evaluators: sh -c "$(curl ...)", bash <(curl ...)
            // and, through the redirection targets, bash < <(curl ...). Pipes are left to
            // downloads_piped(), which needs the neighbouring commands.
            bool substituted = false;
            for (const std::string_view raw : view.args) substituted = substituted || substitutes_download(raw);
            for (const Redirection& redirection : command.redirections)
                substituted = substituted || substitutes_download(redirection.target);
            if (substituted)
                add(FindingKind::DownloadRun, Severity::Error, command.text,
                    "a download is run by " + view.base + " as it arrives, with no check of what it holds");
        }
        if (view.base == "echo" || view.base == "printf") echoed_secret(command, view, piped);
        if (view.base == "curl" || view.base == "wget" || view.base == "git") secret_in_url(command, view);
        if (view.base == "chmod" || view.base == "mkdir" || view.base == "install") modes(command, view);
        if (view.base == "rm") deletes(command, view);
        if (view.base == "eval") evaluates(command, view);
    }

    void downloads_piped(const ParsedCommand& parsed) {
        for (std::size_t i = 0; i + 1 < parsed.commands.size(); ++i) {
            if (parsed.operators[i] != ShellOperator::Pipe) continue;
            const View from = view_of(parsed.commands[i]);
            const CodeTool* source = code_tool(from.base);
            if (source == nullptr || source->role != CodeRole::Downloader || !downloads_to_output(from)) continue;
            // Follows the pipeline past stages that are not runners: in "curl U | tee f | sh", tee
            // is passed over and sh is reported. In "curl U | tee f && sh" the walk ends at &&, as
            // sh no longer reads the download.
            for (std::size_t j = i + 1; j < parsed.commands.size(); ++j) {
                const View to = view_of(parsed.commands[j]);
                const CodeTool* runner = code_tool(to.base);
                // Evaluators are left out: eval and source take their code from arguments, not
                // from standard input.
                if (runner != nullptr && (runner->role == CodeRole::Shell || runner->role == CodeRole::Interpreter) &&
                    runs_standard_input(to, *runner)) {
                    const std::string_view first = parsed.commands[i].text;
                    const std::string_view last = parsed.commands[j].text;
                    // Spans from the start of the downloader to the end of the runner, so both
                    // texts must be views into one buffer, in order.
                    const std::string_view whole(first.data(),
                                                 static_cast<std::size_t>(last.data() + last.size() - first.data()));
                    add(FindingKind::DownloadRun, Severity::Error, whole,
                        "what " + from.base + " downloads is piped into " + to.base +
                            " and run as it arrives, with no check of what it holds");
                    // One finding per downloader is enough; later runners in the same pipeline are
                    // not reported again.
                    break;
                }
                if (j >= parsed.operators.size() || parsed.operators[j] != ShellOperator::Pipe) break;
            }
        }
    }

    void echoed_secret(const SimpleCommand& command, const View& view, bool piped) {
        // Piped output goes to the next command and not to the log, as in "echo $TOKEN | docker
        // login --password-stdin".
        if (piped) return;
        for (const Redirection& redirection : command.redirections) {
            const std::string target = bare(redirection.target);
            // A target such as &2 only duplicates a descriptor, whose output still counts as
            // logged. Any other target is taken as a file and ends the check.
            if (!target.starts_with("&") && target != "/dev/stdout" && target != "/dev/stderr") return;  // a file
        }
        for (const std::string_view raw : view.args) {
            if (raw.find("::add-mask::") != std::string_view::npos) return;  // GitHub's masking command
            const std::string secret = secret_in(raw);
            if (!secret.empty()) {
                add(FindingKind::SecretExposure, Severity::Warning, command.text,
                    view.base + " writes " + secret + " to the log");
                return;
            }
        }
    }

    void secret_in_url(const SimpleCommand& command, const View& view) {
        for (const std::string_view raw : view.args) {
            // The secret has to be in the same word as the ://, so a token passed in a separate
            // header argument is not reported here.
            if (raw.find("://") == std::string_view::npos) continue;
            const std::string secret = secret_in(raw);
            if (!secret.empty()) {
                add(FindingKind::SecretExposure, Severity::Warning, command.text,
                    secret + " is put into a URL that " + view.base +
                        " sends, and URLs are kept in logs, proxies and configuration");
                return;
            }
        }
    }

    void modes(const SimpleCommand& command, const View& view) {
        std::string_view mode;
        if (view.base == "chmod") {
            for (const std::string_view raw : view.args) {
                const std::string word = bare(raw);
                // Skips options such as -R to reach the mode. A symbolic mode may itself start
                // with a minus, as in -x,o+w, and the second test keeps such a word.
                if (word.starts_with("-") && !world_writable_mode(word)) continue;
                mode = raw;
                break;
            }
        } else {
            // There is no break, so when the mode is given more than once the last one is checked.
            // The forms read are -m 777, --mode 777, --mode=777 and -m777.
            for (std::size_t i = 0; i < view.args.size(); ++i) {
                const std::string word = bare(view.args[i]);
                if ((word == "-m" || word == "--mode") && i + 1 < view.args.size()) mode = view.args[i + 1];
                else if (word.starts_with("--mode=")) mode = view.args[i].substr(view.args[i].find('=') + 1);
                else if (word.starts_with("-m") && word.size() > 2 && word[1] == 'm') mode = view.args[i].substr(2);
            }
        }
        if (mode.empty() || !world_writable_mode(mode)) return;
        const bool recursive = view.base == "chmod" && has_short_letter(view, "R", "--recursive");
        add(FindingKind::WorldWritable, recursive ? Severity::Error : Severity::Warning, command.text,
            view.base + " " + bare(mode) + (recursive ? " makes a whole tree" : " makes files") +
                " writable by every user");
    }

    void deletes(const SimpleCommand& command, const View& view) {
        // Without a recursive option neither of the two rules below applies.
        if (!has_short_letter(view, "rR", "--recursive")) return;
        bool operands = false;
        for (const std::string_view raw : view.args) {
            if (!operands && raw == "--") {
                operands = true;
                continue;
            }
            // Before a --, a word starting with a dash is an option; after it, the same word is a
            // path to delete.
            if (!operands && !raw.empty() && raw[0] == '-') continue;
            const std::vector<Expansion> found = expansions(raw);
            if (found.empty()) continue;
            const Expansion& lead = found.front();
            // The expansion must open the path, directly or after one double quote. In /tmp/$X an
            // empty X still leaves /tmp/, so this rule does not apply.
            const bool leading = lead.offset == 0 || (lead.offset == 1 && raw[0] == '"');
            // :? and ? stop the shell when the value is missing, and a default counts only if it
            // has some text: :-/tmp is a guard, while :- alone still expands to nothing. The guard
            // does not exempt the word from the quoting rule below.
            const bool guarded = lead.operation.starts_with(":?") || lead.operation.starts_with("?") ||
                                 ((lead.operation.starts_with(":-") || lead.operation.starts_with("-")) &&
                                  lead.operation.find_first_not_of(":-") != std::string_view::npos);
            // Steps over a closing quote to find the slash. In "$DIR"/build the expansion ends at
            // 5, the quote is there and the slash is at 6; with DIR empty the path becomes /build.
            std::size_t after = lead.end;
            if (after < raw.size() && raw[after] == '"') ++after;
            if (leading && !guarded && after < raw.size() && raw[after] == '/') {
                add(FindingKind::UnguardedDelete, Severity::Warning, command.text,
                    "rm -r of " + bare(raw) + " deletes from / when " + std::string(lead.name) +
                        " is empty or unset (write ${" + std::string(lead.name) + ":?})");
                return;
            }
            for (const Expansion& expansion : found)
                if (!expansion.quoted) {
                    add(FindingKind::UnguardedDelete, Severity::Warning, command.text,
                        "rm -r of the unquoted $" + std::string(expansion.name) +
                            ": its value is split into words and glob patterns, each deleted");
                    return;
                }
        }
    }

    // eval of a variable's value; not a name assigned through it (eval
    // "$name=1": the value is a variable's name) nor a variable inside a
    // command substitution (eval "$("$dir"/tool)" runs the tool's output).
    void evaluates(const SimpleCommand& command, const View& view) {
        const auto in_substitution = [](std::string_view raw, std::size_t at) {
            // Counts the $( still open before the expansion. In "$(tool) $x" the parenthesis
            // brings depth back to 0, so x is still reported.
            int depth = 0;
            for (std::size_t i = 0; i < at && i < raw.size(); ++i) {
                if (raw[i] == '$' && i + 1 < raw.size() && raw[i + 1] == '(') {
                    ++depth;
                    ++i;
                } else if (raw[i] == ')' && depth > 0) {
                    --depth;
                }
            }
            return depth > 0;
        };
        for (const std::string_view raw : view.args)
            for (const Expansion& expansion : expansions(raw)) {
                std::string_view after = raw.substr(std::min(expansion.end, raw.size()));
                // The name may be quoted by itself, as in "$name"=1, so a closing quote is dropped
                // before looking for the equals sign.
                if (after.starts_with('"')) after.remove_prefix(1);
                if (after.starts_with('=') || after.starts_with("+=") || in_substitution(raw, expansion.offset)) continue;
                add(FindingKind::EvalVariable, Severity::Warning, command.text,
                    "eval runs the value of $" + std::string(expansion.name) + " as shell code");
                return;
            }
    }

    // Assignments before the program, and those export, env, declare and
    // their like make.
    std::vector<std::string_view> assignments(const SimpleCommand& command, const View& view) const {
        std::vector<std::string_view> out;
        const std::string_view text = command.text;
        // The words before the program are found by pointer distance, so the executable must be a
        // view into command.text. Without a program the whole text is searched.
        const std::size_t end =
            command.executable ? static_cast<std::size_t>(command.executable->data() - text.data()) : text.size();
        std::size_t i = 0;
        while (i < end && i < text.size()) {
            while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
            const std::size_t start = i;
            while (i < end && text[i] != ' ' && text[i] != '\t') ++i;
            if (i > start) out.push_back(text.substr(start, i - start));
        }
        // Takes the program as written, not view.base: view_of() looks through env, so in "env A=0
        // curl" the base is curl and the assignment would be missed.
        const std::string program = command.executable ? base_of(*command.executable) : std::string();
        if (program == "export" || program == "env" || program == "declare" || program == "typeset" ||
            program == "local" || program == "readonly" || view.base.empty())
            for (const Argument& argument : command.arguments) out.push_back(argument.text);
        return out;
    }

    void tls(const SimpleCommand& command, const View& view) {
        for (const TlsSwitch& row : tls_switches()) {
            bool found = false;
            if (row.tool.empty()) {
                for (const std::string_view word : assignments(command, view)) {
                    const std::size_t equals = word.find('=');
                    if (equals == std::string_view::npos || word.substr(0, equals) != row.spelling) continue;
                    const std::string value = bare(word.substr(equals + 1));
                    // A Variable row matches on any non-empty value, the other form only on 0 or
                    // false. The result is overwritten by later assignments of the same name, so
                    // the last one counts.
                    found = row.form == TlsForm::Variable ? !value.empty() : (value == "0" || lower(value) == "false");
                }
            } else if (view.base == row.tool || (row.tool == "pip" && view.base.starts_with("pip"))) {
                // Rows for pip also reach here for names that begin with it, such as pip3.
                for (std::size_t i = 0; i < view.args.size() && !found; ++i) {
                    const std::string word = lower(bare(view.args[i]));
                    switch (row.form) {
                        case TlsForm::Option:
                            // The equals sign is part of the prefix test, so a longer option that
                            // merely begins with the same letters does not match.
                            found = word == row.spelling || word.starts_with(std::string(row.spelling) + "=");
                            break;
                        case TlsForm::ShortLetter:
                            found = is_short_cluster(word) && word.find(row.spelling[0], 1) != std::string::npos;
                            break;
                        case TlsForm::ConfigFalse: {
                            // Reduces several spellings to one key. For a row spelt
                            // http.sslverify, both "-c http.sslVerify=false" and
                            // "-chttp.sslVerify=false" match, as does "config http.sslVerify
                            // false", where the value is the next argument. The word is already in
                            // lower case, so the row's spelling must be too.
                            std::string key = word;
                            if (key.starts_with("-c") && key.size() > 2 && key[2] != '-') key = key.substr(2);
                            while (key.starts_with("-")) key.erase(0, 1);
                            const std::size_t equals = key.find('=');
                            if (equals != std::string::npos)
                                found = key.substr(0, equals) == row.spelling && is_false(key.substr(equals + 1));
                            else
                                found = key == row.spelling && i + 1 < view.args.size() && is_false(view.args[i + 1]);
                            break;
                        }
                        default: break;
                    }
                }
            }
            // The first matching row is reported and the rest are skipped, so a simple command
            // gives at most one TLS finding. The message names the variable for rows without a
            // tool, otherwise the program that was run.
            if (found) {
                add(FindingKind::TlsVerificationOff, Severity::Warning, command.text,
                    std::string(row.tool.empty() ? row.spelling : std::string_view(view.base)) +
                        " is told not to check TLS certificates (" + std::string(row.source) + ")");
                return;
            }
        }
    }
};

}  // namespace

std::vector<Finding> command_findings(const SourceCommand& command, const ParsedCommand& parsed,
                                      const std::vector<std::string_view>& nested) {
    std::vector<Finding> out;
    // parsed should hold views into command.text, because findings get their positions from where
    // those views point.
    Checker(command, out).script(parsed, nested, 0);
    // Findings arrive rule by rule, with nested scripts after the outer commands, so they are put
    // in reading order here. The stable sort keeps findings at the same position in the order the
    // rules made them.
    std::stable_sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) {
        return a.position.line != b.position.line ? a.position.line < b.position.line
                                                  : a.position.column < b.position.column;
    });
    return out;
}

}  // namespace quorvane::scan
