// Resolving paths: words expanded as the shell expands them, made absolute
// against the working directory of the moment, normalised through earlier
// links; glob patterns matched against each other; what a path asks for.
#include "decision/paths.hpp"

#include <algorithm>
#include <bit>
#include <bitset>

#include "context/context.hpp"
#include "decision/decider.hpp"
#include "decision/decision_detail.hpp"
#include "decision/kernel_paths.hpp"


namespace quorvane::decision {
namespace {

// expand_braces tests this on entry and a single call adds at most one word itself, so the list
// stops at exactly 64. Seven {a,b} groups in a row would make 128 words; only the first 64 are
// produced.
constexpr std::size_t kMaxBraceWords = 64;
constexpr std::size_t kMaxLinkSteps = 40;  // as many as the kernel follows (MAXSYMLINKS)

bool name_char(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Wider than what has_unescaped_glob looks for: "]" and "\" start no pattern, but they must be
// escaped too, or a literal one would close a set or swallow the character after it once the text
// is read as a pattern.
bool glob_char(char c) noexcept { return c == '*' || c == '?' || c == '[' || c == ']' || c == '\\'; }

// Top directories only the administrator writes: the links in them are the
// system's own (/bin -> usr/bin), none an attacker could plant; /proc's are
// the kernel's aliases, read without the disk.
bool system_directory(std::string_view name) noexcept {
    constexpr std::string_view kSystem[] = {"usr", "bin", "sbin", "lib", "lib32", "lib64", "libx32", "etc", "boot", "sys", "proc"};
    return std::find(std::begin(kSystem), std::end(kSystem), name) != std::end(kSystem);
}

// --- brace expansion --------------------------------------------------------

// The end of the quoted part starting at raw[i] (a quote or backslash), or i + 1.
std::size_t skip_quoted(std::string_view raw, std::size_t i) noexcept {
    // The caller guarantees i < raw.size(). The result is clamped to raw.size(), so a trailing
    // backslash or a quote left open ends the scan instead of running past the word.
    const char c = raw[i];
    if (c == '\\') return std::min(raw.size(), i + 2);
    if (c == '\'') {
        const std::size_t end = raw.find('\'', i + 1);
        return end == std::string_view::npos ? raw.size() : end + 1;
    }
    if (c == '"') {
        // Inside double quotes a backslash hides the next character, so an escaped quote does not
        // end the part. Stepping by two may overshoot the end, hence the clamp on return.
        std::size_t k = i + 1;
        while (k < raw.size() && raw[k] != '"') k += raw[k] == '\\' ? 2 : 1;
        return std::min(raw.size(), k + 1);
    }
    return i + 1;
}

// Unquoted {a,b} alternatives, expanded left to right as bash does.
void expand_braces(std::string_view raw, std::vector<std::string>& out) {
    if (out.size() >= kMaxBraceWords) return;
    for (std::size_t i = 0; i < raw.size();) {
        const char c = raw[i];
        if (c == '\\' || c == '\'' || c == '"') {
            i = skip_quoted(raw, i);
            continue;
        }
        // A "{" after "$" opens a parameter such as ${HOME}, not a list of alternatives. It must
        // stay whole for expand_parameter.
        if (c != '{' || (i > 0 && raw[i - 1] == '$')) {
            ++i;
            continue;
        }
        // Find the matching brace and the commas at this depth.
        std::vector<std::size_t> commas;
        // Depth separates the commas of this group from those of nested ones: in {a,{b,c}} only
        // the first comma is at depth 1. The nested group is expanded later, by the recursion.
        int depth = 0;
        std::size_t close = std::string_view::npos;
        for (std::size_t k = i; k < raw.size();) {
            const char d = raw[k];
            if (d == '\\' || d == '\'' || d == '"') {
                k = skip_quoted(raw, k);
                continue;
            }
            if (d == '{') ++depth;
            else if (d == '}' && --depth == 0) {
                close = k;
                break;
            } else if (d == ',' && depth == 1) commas.push_back(k);
            ++k;
        }
        // An unclosed brace is ordinary text, so the word goes out as it stands.
        if (close == std::string_view::npos) break;
        // A group without a comma, {x} or {}, is literal. Only the "{" is stepped over, so a list
        // inside it is still found: {x{a,b}} gives {xa} and {xb}. This also keeps "{}" intact for
        // resolve_word.
        if (commas.empty()) {
            ++i;
            continue;
        }
        const std::string_view head = raw.substr(0, i);
        const std::string_view tail = raw.substr(close + 1);
        std::size_t from = i + 1;
        // The closing brace serves as the last comma, so the loop cuts each alternative the same
        // way. For "a{b,c}d" the commas are {3} and close is 5: the cuts are (2,3) "b" and (4,5)
        // "c", giving "abd" and "acd".
        commas.push_back(close);
        for (const std::size_t to : commas) {
            std::string word(head);
            word.append(raw.substr(from, to - from)).append(tail);
            // The whole word is scanned again, which expands groups in the alternative and in the
            // tail. {a,b}{c,d} first makes a{c,d} and b{c,d}, then ac, ad, bc, bd, in that order.
            expand_braces(word, out);
            from = to + 1;
        }
        return;
    }
    out.emplace_back(raw);
}

// --- one word ---------------------------------------------------------------

// A word's text twice: as the file name it is (`plain`) and as a pattern
// with its quoted special characters escaped (`escaped`).
struct Expanded {
    // For the word a'*'b* the two texts are "a*b*" and "a\*b*", and glob is set by the second star
    // only. resolve_word takes `escaped` when glob is set and `plain` otherwise, so both have to
    // be filled in step.
    std::string plain;
    std::string escaped;
    bool glob = false;
    // False once part of the word depends on something decided at run time, such as a command
    // substitution or an unknown variable. The texts then hold just the parts that could be read.
    bool known = true;
    bool home_unknown = false;  // starts with a ~ whose directory is not known
};

// For text that came out of quotes, escapes or variables: its special characters are plain
// characters, so they are escaped in the pattern form and never set `glob`.
void append_literal(Expanded& out, std::string_view text) {
    out.plain.append(text);
    for (const char c : text) {
        if (glob_char(c)) out.escaped.push_back('\\');
        out.escaped.push_back(c);
    }
}

// $'...' as bash decodes it, for the escapes a path may use.
std::size_t decode_ansi_c(std::string_view raw, std::size_t i, Expanded& out) {
    std::string text;
    std::size_t k = i + 2;
    while (k < raw.size() && raw[k] != '\'') {
        // A backslash with nothing after it is kept as a character, which also keeps raw[k + 1]
        // below within range.
        if (raw[k] != '\\' || k + 1 >= raw.size()) {
            text.push_back(raw[k++]);
            continue;
        }
        const char e = raw[k + 1];
        k += 2;
        // Reads up to `max` digits at k and stops at the first that does not belong to the base.
        // Only the low byte is kept, so \777 (511) becomes 255.
        const auto digits = [&](int base, std::size_t max) {
            unsigned value = 0;
            std::size_t n = 0;
            while (n < max && k < raw.size()) {
                const char d = raw[k];
                int v = -1;
                if (d >= '0' && d <= '9') v = d - '0';
                else if (base == 16 && d >= 'a' && d <= 'f') v = d - 'a' + 10;
                else if (base == 16 && d >= 'A' && d <= 'F') v = d - 'A' + 10;
                if (v < 0 || v >= base) break;
                value = value * static_cast<unsigned>(base) + static_cast<unsigned>(v);
                ++k;
                ++n;
            }
            return static_cast<char>(value & 0xFF);
        };
        switch (e) {
            case 'n': text.push_back('\n'); break;
            case 't': text.push_back('\t'); break;
            case 'x': text.push_back(digits(16, 2)); break;
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
                // k already stands past the first octal digit; stepping back lets digits() count
                // it among its three. For \101 this gives 1*64 + 0*8 + 1 = 65, "A".
                --k;
                text.push_back(digits(8, 3));
                break;
            // These escapes are not decoded. The word is marked unknown but the loop goes on, so
            // the closing quote is still found and the rest of the word is read from the right
            // place.
            case 'u': case 'U': case 'c': out.known = false; break;
            default: text.push_back(e); break;
        }
    }
    append_literal(out, text);
    return std::min(raw.size(), k + 1);
}

// A parameter expansion at raw[i] ("$"): $HOME and $PWD from the state,
// anything else unknown. Returns the index after it.
std::size_t expand_parameter(std::string_view raw, std::size_t i, const PathState& state, Expanded& out) {
    std::size_t k = i + 1;
    std::string_view name;
    // The name is everything up to the first "}", operators included. ${HOME} is resolved, while
    // ${HOME:-x} has the name "HOME:-x", equals neither known name and makes the word unknown.
    if (k < raw.size() && raw[k] == '{') {
        const std::size_t close = raw.find('}', k);
        if (close == std::string_view::npos) {
            out.known = false;
            return raw.size();
        }
        name = raw.substr(k + 1, close - k - 1);
        k = close + 1;
    } else {
        const std::size_t start = k;
        while (k < raw.size() && name_char(raw[k])) ++k;
        name = raw.substr(start, k - start);
        // "$" before something that is no name, such as "$(" or "$?": the word becomes unknown and
        // the character after the "$" is skipped with it.
        if (name.empty()) {
            out.known = false;
            return std::min(raw.size(), k + 1);
        }
    }
    // The inner choice mixes an optional with nullopt, so the whole expression yields a temporary;
    // binding it to a const reference keeps it alive to the end of the function.
    const std::optional<std::string>& value = name == "HOME" ? state.home : name == "PWD" ? state.cwd : std::nullopt;
    // An empty value counts as unknown. A known one is added as literal text, so a "*" in a
    // directory's name does not turn the word into a pattern.
    if (value && !value->empty()) append_literal(out, *value);
    else out.known = false;
    return k;
}

// Walks the raw word once, one quoting form per branch, and leaves each piece in both texts of
// `out`. `tilde` says whether a leading ~ is to be expanded at all.
Expanded expand_word(std::string_view raw, const PathState& state, bool tilde) {
    Expanded out;
    std::size_t i = 0;
    if (tilde && raw.starts_with('~')) {
        std::size_t end = 1;
        while (end < raw.size() && (name_char(raw[end]) || raw[end] == '-' || raw[end] == '.')) ++end;
        // The ~ is a prefix only when its name runs to a "/" or to the end of the word. Otherwise
        // i stays 0 and the ~ is read below as an ordinary character.
        if (end == raw.size() || raw[end] == '/') {
            const std::string_view user = raw.substr(1, end - 1);
            if (user.empty() && state.home) append_literal(out, *state.home);
            else if (user.empty()) {
                // The bare "~" is kept as a marker: with home_unknown set, resolve_word does not
                // put the working directory before it and normalise keeps "~/" as the lead.
                out.plain = out.escaped = "~";
                out.home_unknown = true;
            } else append_literal(out, user == "root" ? std::string("/root") : "/home/" + std::string(user));
            i = end;
        }
    }
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\'') {
            const std::size_t end = raw.find('\'', i + 1);
            const std::size_t stop = end == std::string_view::npos ? raw.size() : end;
            append_literal(out, raw.substr(i + 1, stop - i - 1));
            // `stop` is the closing quote, or the end of the word when the quote is left open;
            // there is then no quote to step over.
            i = stop == raw.size() ? stop : stop + 1;
        } else if (c == '$' && i + 1 < raw.size() && raw[i + 1] == '\'') {
            i = decode_ansi_c(raw, i, out);
        } else if (c == '"' || (c == '$' && i + 1 < raw.size() && raw[i + 1] == '"')) {
            // $"..." is read as plain double quotes, so the opening takes two characters instead
            // of one.
            i += c == '$' ? 2 : 1;
            while (i < raw.size() && raw[i] != '"') {
                const char d = raw[i];
                // Within double quotes a backslash escapes only these five characters, and before
                // a newline both vanish. Before anything else it is a character of the name:
                // "a\*b" in quotes keeps both the backslash and the star.
                if (d == '\\' && i + 1 < raw.size() && std::string_view("$`\"\\\n").find(raw[i + 1]) != std::string_view::npos) {
                    if (raw[i + 1] != '\n') append_literal(out, raw.substr(i + 1, 1));
                    i += 2;
                } else if (d == '$') {
                    i = expand_parameter(raw, i, state, out);
                } else if (d == '`') {
                    out.known = false;
                    ++i;
                } else {
                    append_literal(out, raw.substr(i, 1));
                    ++i;
                }
            }
            if (i < raw.size()) ++i;
        } else if (c == '\\') {
            // A backslash and newline outside quotes join two lines and leave nothing. With a
            // trailing backslash i ends one past the size, which the loop condition handles.
            if (i + 1 < raw.size() && raw[i + 1] != '\n') append_literal(out, raw.substr(i + 1, 1));
            i += 2;
        } else if (c == '$') {
            i = expand_parameter(raw, i, state, out);
        } else if (c == '`') {
            out.known = false;
            ++i;
        } else {
            // Only an unquoted character gets here, so this is the single place where a word
            // becomes a pattern. The character goes into `escaped` bare and keeps its special
            // meaning.
            if (c == '*' || c == '?' || c == '[') out.glob = true;
            out.plain.push_back(c);
            out.escaped.push_back(c);
            ++i;
        }
    }
    return out;
}

// --- normalising ------------------------------------------------------------

// Splits on "/" (an escaped "/" does not occur in paths the shell makes).
std::vector<std::string> components(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        // Empty parts are dropped, so "//a/" and "/a" give the same list. Joining a directory "/"
        // and a name with an extra slash is harmless for this reason.
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (glob_char(c)) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view lead) {
    // `lead` fixes what the parts hang from: "/" with {a, b} gives "/a/b", "~/" gives "~/a/b". No
    // slash is added after a lead that already ends with one.
    std::string out(lead);
    for (const std::string& part : parts) {
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out.append(part);
    }
    return out.empty() ? std::string("/") : out;
}

// `text` is absolute ("/..."), home-relative with an unknown home ("~..."),
// or of an unknown location ("**/..."); escaped when `pattern`. The kernel's
// aliases are resolved; `on_disk` also follows the links found on disk, each
// relative to the directory holding it, as the kernel does.
ResolvedPath normalise(std::string_view text, bool pattern, const PathState& state, bool on_disk = false) {
    ResolvedPath out;
    out.pattern = pattern;
    std::string lead = "/";
    std::vector<std::string> stack;
    // Reversed below, so the next component is at the back and can be taken off cheaply. `stack`
    // holds the part already resolved; each round moves one component from here to there or
    // rewrites both.
    std::vector<std::string> pending = components(text);  // read from the back
    if (text.starts_with('~') && !pending.empty()) {
        lead = "~/";
        pending.erase(pending.begin());
    }
    std::reverse(pending.begin(), pending.end());
    // Puts a path in front of what is still to be read. With "c" pending, "/x/y" leaves {c, y, x},
    // read as x, y, c. The path is literal text, so it is escaped when the rest is a pattern.
    const auto push_front = [&](const std::string& path) {
        std::vector<std::string> more = components(pattern ? escape(path) : path);
        pending.insert(pending.end(), more.rbegin(), more.rend());
    };
    // Ends the walk at a place that cannot be named. `path` then holds the components resolved so
    // far, and judge_path shows it together with the reason.
    const auto stop_unknown = [&](std::string_view why) {
        out.known = false;
        out.unreachable = why;
        out.path = join(stack, lead);
        return out;
    };
    // Once this turns false nothing in the loop sets it back: the remaining components are
    // resolved from the text and from the recorded links alone.
    bool disk = on_disk && lead == "/";
    // Counts recorded links and links on disk together. It is what ends a cycle such as a -> b ->
    // a.
    std::size_t steps = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.back());
        pending.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            // Links before this point are already replaced by their targets, so dropping the last
            // name gives the parent the kernel would reach. "**" stands for an unknown number of
            // directories and stays; the climb is only noted. At "/" a ".." changes nothing, while
            // above an unknown home the place is unknown.
            if (!stack.empty() && stack.back() != "**") stack.pop_back();
            else if (!stack.empty()) out.climbs = true;
            else if (stack.empty() && lead == "~/") out.known = false;
            continue;
        }
        stack.push_back(std::move(part));
        // Below an unknown home there is no absolute name to compare with kernel aliases, recorded
        // links or the disk, so only "." and ".." are resolved there.
        if (lead != "/") continue;
        const bool glob_part = pattern && has_unescaped_glob(stack.back());
        // A pattern component stands for several names, so no single name is left to look up on
        // disk. resolve_word follows the links among a glob's matches separately.
        if (glob_part) disk = false;
        // `break` falls through to the link checks below; `continue` takes the next component,
        // with the stack already rewritten.
        switch (const AliasMatch alias = kernel_alias(stack, pattern); alias.alias) {
            case KernelAlias::None: break;
            case KernelAlias::Root: stack.clear(); continue;
            case KernelAlias::OwnCwd:
                if (!state.cwd) return stop_unknown("the command's working directory is not known here");
                stack.clear();
                // The working directory is read again component by component, so links recorded
                // inside it are followed as well.
                push_front(*state.cwd);
                continue;
            case KernelAlias::OtherCwd: return stop_unknown("another process's working directory, not known here");
            case KernelAlias::Descriptor:
                return stop_unknown("a file descriptor the process holds open: its file is not known here");
            case KernelAlias::Stream:
                // A stream has nothing below it, so further components leave the path unknown.
                // Otherwise the stack becomes one of the /dev names in kNotFiles, which is how
                // judge_path recognises it.
                if (!pending.empty()) return stop_unknown("below one of the command's streams");
                stack = {"dev", alias.stream == 0 ? "stdin" : alias.stream == 1 ? "stdout" : "stderr"};
                continue;
        }
        if (glob_part) continue;
        if (stack.size() == 1 && system_directory(stack[0])) disk = false;
        if (state.links.empty() && !disk) continue;
        // Recorded links and the disk know plain names, so the escapes of a pattern are taken off
        // before comparing.
        const std::string here = pattern ? unescape_glob(join(stack, lead)) : join(stack, lead);
        bool made_here = false;
        for (const PathState::Link& link : state.links) {
            if (link.path != here) continue;
            made_here = true;
            out.through_link = true;
            // An empty target marks a link whose destination follow_command could not work out.
            // The path is then unknown, and the link itself is what gets shown.
            if (link.target.empty() || ++steps > kMaxLinkSteps) {
                out.known = false;
                out.path = here;
                return out;
            }
            // A recorded target was already resolved by resolve_word, so the walk starts again
            // from the top. Targets read from disk are raw and may be relative; those are treated
            // further down.
            stack.clear();
            push_front(link.target);
            break;
        }
        if (made_here || !disk) continue;
        // The project root and the directories holding it are where the
        // context says they are: a link among them moves the whole project.
        bool missing = false;
        // The added "/" makes this a test on whole names: /srv/app does not count as holding a
        // project in /srv/apple.
        if (state.project_root && (here == *state.project_root || state.project_root->starts_with(here + "/"))) {
            // Only whether the root is there: nothing below a missing root is.
            if (here == *state.project_root) {
                link_on_disk(here, missing, state.disk.get());
                if (missing) disk = false;
            }
            continue;
        }
        if (const std::optional<std::string> target = link_on_disk(here, missing, state.disk.get())) {
            // through_link is set for both kinds of link and only changes the wording in
            // judge_path. `reached` is set just for links on disk, and tells resolve_word to
            // return the path as written as well.
            out.through_link = true;
            out.reached = true;
            if (++steps > kMaxLinkSteps) return stop_unknown("more links than the kernel follows");
            // The link's own name goes and its directory stays, which is where a relative target
            // starts: for /a/l -> ../b the stack is {a}, then ".." and "b" give /b. An absolute
            // target drops the directory too.
            stack.pop_back();
            if (target->starts_with('/')) stack.clear();
            push_front(*target);
        } else if (missing) {
            disk = false;  // nothing below a missing name is on disk
        }
    }
    out.path = join(stack, lead);
    // join would give "~/" for the home directory itself; the form without the slash is the one
    // used for it.
    if (lead == "~/" && stack.empty()) out.path = "~";
    return out;
}

// --- glob patterns ----------------------------------------------------------

// `Lead`: the first character of a shell "*" that starts a name (never a
// dot); leaving it out leaves the "*" out too.
struct Token {
    // `kind` tells how often a token may be used or skipped, `chars` which characters it accepts.
    // intersect needs nothing else, whether the token came from a literal text or a pattern.
    enum Kind : std::uint8_t { Literal, One, Set, Star, AnyRun, Lead } kind = Literal;
    std::bitset<256> chars;  // what one step of it accepts
};

// A "[...]" set starting at pattern[i]: add(lo, hi) for each member or
// range; returns the index of its closing "]", or npos when it is not closed
// (the "[" is then a character of its own).
template <typename Add>
std::size_t read_set(std::string_view pattern, std::size_t i, bool& negate, Add add) {
    std::size_t k = i + 1;
    negate = k < pattern.size() && (pattern[k] == '!' || pattern[k] == '^');
    if (negate) ++k;
    // A "]" in first place, after the optional "!" or "^", is a member and does not close the set:
    // "[]a]" holds "]" and "a".
    const std::size_t first = k;
    while (k < pattern.size()) {
        if (pattern[k] == ']' && k > first) return k;
        unsigned char lo = static_cast<unsigned char>(pattern[k]);
        if (pattern[k] == '\\' && k + 1 < pattern.size()) lo = static_cast<unsigned char>(pattern[++k]);
        // For "[!a-c]" k is 2 here, add(a, c) is called and k moves to the closing bracket at 5. A
        // "-" right before "]" is a plain member. Members may have been added before npos is
        // returned, so callers must drop the set in that case.
        if (k + 2 < pattern.size() && pattern[k + 1] == '-' && pattern[k + 2] != ']') {
            add(lo, static_cast<unsigned char>(pattern[k + 2]));
            k += 3;
        } else {
            add(lo, lo);
            ++k;
        }
    }
    return std::string_view::npos;
}

// `shell`: the pattern is a word's, read as the shell reads it ("*", "?"
// and "[...]" do not match a leading dot of a name).
std::vector<Token> tokens_of(std::string_view pattern, bool literal, bool shell = false) {
    std::vector<Token> out;
    out.reserve(pattern.size());
    // Apart from "**", no pattern character may match a slash; this set keeps "*", "?" and "[...]"
    // within one name.
    std::bitset<256> not_slash;
    not_slash.set();
    not_slash.reset('/');
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        Token token;
        const char c = pattern[i];
        // Taken from the raw text before i moves on, so it tells whether the pattern character
        // stands first in a name.
        const bool starts_name = shell && (i == 0 || pattern[i - 1] == '/');
        if (literal) {
            token.chars.set(static_cast<unsigned char>(c));
        } else if (c == '\\' && i + 1 < pattern.size()) {
            token.chars.set(static_cast<unsigned char>(pattern[++i]));
        } else if (c == '*') {
            const bool run = i + 1 < pattern.size() && pattern[i + 1] == '*';
            if (run) ++i;
            token.kind = run ? Token::AnyRun : Token::Star;
            token.chars = not_slash;
            if (run) token.chars.set('/');
            if (starts_name && !run) {
                // A shell "*" at the start of a name becomes two tokens: one character that is no
                // dot, then the usual run. "*a" takes "ba" through both, and "a" by leaving both
                // out. The pair must stay adjacent, as intersect skips it by adding 2.
                Token lead{Token::Lead, not_slash};
                lead.chars.reset('.');
                out.push_back(lead);
            }
        } else if (c == '?') {
            token.kind = Token::One;
            token.chars = not_slash;
            if (starts_name) token.chars.reset('.');
        } else if (c == '[') {
            bool negate = false;
            std::bitset<256> set;
            // The bounds arrive as unsigned, not unsigned char: with a byte as counter, v <= 255
            // would hold forever. A reversed range such as "z-a" adds nothing.
            const std::size_t close = read_set(pattern, i, negate, [&](unsigned lo, unsigned hi) {
                for (unsigned v = lo; v <= hi; ++v) set.set(v);
            });
            if (close != std::string_view::npos) {
                token.kind = Token::Set;
                // The slash is taken out after negation; otherwise "[!a]" would match a slash and
                // cross into the next directory.
                token.chars = (negate ? ~set : set) & not_slash;
                if (starts_name) token.chars.reset('.');
                i = close;
            } else {
                token.chars.set('[');
            }
        } else {
            token.chars.set(static_cast<unsigned char>(c));
        }
        out.push_back(token);
    }
    return out;
}

bool repeats(const Token& token) noexcept { return token.kind == Token::Star || token.kind == Token::AnyRun; }

// Whether some text matches both token lists: a walk over pairs of positions.
bool intersect(const std::vector<Token>& a, const std::vector<Token>& b) {
    const std::size_t width = b.size() + 1;
    // One flag for each pair (i, j), at index i * width + j, the end positions included. A pair is
    // queued once at most, so the walk is bounded by (a + 1) * (b + 1) pairs even with many stars.
    std::vector<bool> seen((a.size() + 1) * width, false);
    std::vector<std::pair<std::size_t, std::size_t>> work{{0, 0}};
    seen[0] = true;
    const auto visit = [&](std::size_t i, std::size_t j) {
        if (!seen[i * width + j]) {
            seen[i * width + j] = true;
            work.emplace_back(i, j);
        }
    };
    while (!work.empty()) {
        // A copy, since visit() may grow `work` and move its elements.
        const auto [i, j] = work.back();
        work.pop_back();
        if (i == a.size() && j == b.size()) return true;
        // A run may match nothing, so it can be passed without a character. For "a*" and "*b" the
        // walk goes (0,0), (1,0) on "a", (1,1) by leaving the second star, (1,2) on "b", then
        // (2,2): "ab" matches both.
        if (i < a.size() && repeats(a[i])) visit(i + 1, j);
        if (j < b.size() && repeats(b[j])) visit(i, j + 1);
        // Leaves out a leading "*" whole: the Lead token and the Star that tokens_of puts right
        // behind it, so i + 2 stays within the list.
        if (i < a.size() && a[i].kind == Token::Lead) visit(i + 2, j);
        if (j < b.size() && b[j].kind == Token::Lead) visit(i, j + 2);
        if (i == a.size() || j == b.size()) continue;
        // Both sides must take the same character to move on together; no character in common ends
        // this branch.
        if ((a[i].chars & b[j].chars).none()) continue;
        const std::size_t ni = repeats(a[i]) ? i : i + 1;
        const std::size_t nj = repeats(b[j]) ? j : j + 1;
        // If both tokens repeat, a shared character leads back to the same pair, so there is
        // nothing to add.
        if (ni != i || nj != j) visit(ni, nj);
    }
    return false;
}

// The literal name a table pattern ends with ("**/.ssh" -> ".ssh"): a plain
// path it may name holds it.
std::string_view literal_tail(std::string_view pattern) noexcept {
    std::size_t start = pattern.size();
    while (start > 0 && std::string_view("*?[]/\\").find(pattern[start - 1]) == std::string_view::npos) --start;
    // Empty when the pattern ends with a wildcard or a slash. literal_named then skips its quick
    // test.
    return pattern.substr(start);
}

// Whether two patterns agree on the literal characters both start with (a
// text matching both begins with them); "[" counts as a pattern character.
// `b_literal`: b is a literal text, not a pattern.
bool literal_heads_agree(std::string_view a, std::string_view b, bool b_literal = false) noexcept {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto next = [](std::string_view p, std::size_t& k, char& c) {
            if (p[k] == '*' || p[k] == '?' || p[k] == '[') return false;
            if (p[k] == '\\' && k + 1 < p.size()) ++k;
            c = p[k++];
            return true;
        };
        char x = 0;
        char y = 0;
        if (!next(a, i, x)) return true;
        if (b_literal) y = b[j++];
        else if (!next(b, j, y)) return true;
        if (x != y) return false;
    }
    return true;
}

// A word's pattern against a table pattern, or below what it names.
bool pattern_may_name(const std::vector<Token>& mine, std::string_view word, std::string_view pattern) {
    // `mine` must be the tokens of `word`. The caller builds them once and uses them for several
    // patterns.
    if (!literal_heads_agree(word, pattern)) return false;
    if (intersect(mine, tokens_of(pattern, false))) return true;
    return intersect(mine, tokens_of(std::string(pattern) + "/**", false));
}

// --- literal texts against table patterns ------------------------------------

// A table pattern as steps of a matcher that follows every place in the
// pattern at once: the same reading as tokens_of, for patterns of at most
// 63 steps and 8 sets (longer ones go through the general walk).
struct Step {
    enum Kind : std::uint8_t { Char, One, Set, Star, AnyRun } kind;
    unsigned char c;
    std::uint8_t set;
};
// 256 bits in four words: c >> 6 picks the word and c & 63 the bit. "a" is 97, so word 1, bit 33.
struct CharSet {
    std::uint64_t bits[4];
    bool has(unsigned char c) const noexcept { return (bits[c >> 6] >> (c & 63)) & 1; }
};
struct Compiled {
    // A place in the pattern is a bit of a 64-bit word. With 63 steps, bit 63 is left for the
    // place after the last one, which means a match.
    static constexpr std::size_t kMaxSteps = 63;
    static constexpr std::size_t kMaxSets = 8;
    Step steps[kMaxSteps];
    CharSet sets[kMaxSets];
    std::size_t size = 0;
    std::size_t set_count = 0;
    std::uint64_t repeating = 0;  // steps that take any number of characters
};

// False when the pattern does not fit; `out` is then half filled and must not be run. Only the
// first `size` steps and `set_count` sets hold values. This must read patterns exactly as
// tokens_of does, because the length of a pattern decides which of the two is used.
bool compile(std::string_view pattern, Compiled& out) noexcept {
    out.size = 0;
    out.set_count = 0;
    out.repeating = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (out.size == Compiled::kMaxSteps) return false;
        Step& step = out.steps[out.size];
        const char c = pattern[i];
        // Starts as the character itself, which is also what a "[" without a closing "]" remains.
        step = {Step::Char, static_cast<unsigned char>(c), 0};
        if (c == '\\' && i + 1 < pattern.size()) {
            step.c = static_cast<unsigned char>(pattern[++i]);
        } else if (c == '*') {
            const bool run = i + 1 < pattern.size() && pattern[i + 1] == '*';
            if (run) ++i;
            step.kind = run ? Step::AnyRun : Step::Star;
            // "**" takes one step, like "*". Both are marked here, so the matcher can stay on them
            // or pass them with bit operations.
            out.repeating |= std::uint64_t{1} << out.size;
        } else if (c == '?') {
            step.kind = Step::One;
        } else if (c == '[') {
            bool negate = false;
            CharSet set{{0, 0, 0, 0}};
            const std::size_t close = read_set(pattern, i, negate, [&](unsigned lo, unsigned hi) {
                for (unsigned v = lo; v <= hi; ++v) set.bits[v >> 6] |= std::uint64_t{1} << (v & 63);
            });
            if (close != std::string_view::npos) {
                if (out.set_count == Compiled::kMaxSets) return false;
                if (negate)
                    for (std::uint64_t& word : set.bits) word = ~word;
                // After negation, so that a negated set does not match a slash either.
                set.bits['/' >> 6] &= ~(std::uint64_t{1} << ('/' & 63));
                step.kind = Step::Set;
                step.set = static_cast<std::uint8_t>(out.set_count);
                out.sets[out.set_count++] = set;
                i = close;
            }
        }
        ++out.size;
    }
    return true;
}

// The counterpart of Token::chars. The sets already have negation applied and the slash removed,
// so a plain lookup is enough.
bool accepts(const Compiled& pattern, const Step& step, unsigned char c) noexcept {
    switch (step.kind) {
        case Step::Char: return c == step.c;
        case Step::One:
        case Step::Star: return c != '/';
        case Step::Set: return pattern.sets[step.set].has(c);
        case Step::AnyRun: return true;
    }
    return false;
}

// Whether the text matches the pattern; `below`: or lies below a path that
// matches it (the pattern followed by "/**").
bool run_matcher(const Compiled& pattern, std::string_view text, bool below) noexcept {
    const std::uint64_t accept = std::uint64_t{1} << pattern.size;
    // Adds the places reached by letting a repeating step match nothing. The shift binds tighter
    // than "&", so only places not yet held are added, and the loop ends when there are none; "**"
    // followed by "*" takes two rounds.
    const auto closure = [&](std::uint64_t places) {
        for (std::uint64_t more = (places & pattern.repeating) << 1 & ~places; more != 0;
             more = (places & pattern.repeating) << 1 & ~places)
            places |= more;
        return places;
    };
    // Bit 0 is the place before the first step. With "a*" and the text "ab", the places are 001,
    // after "a" 110, after "b" 110 again; bit 2 is set at the end, so the text matches.
    std::uint64_t places = closure(1);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Everything before this slash has matched the whole pattern, so the rest lies below a
        // path it names.
        if (below && c == '/' && (places & accept) != 0) return true;
        std::uint64_t next = 0;
        // The accepting place has no step behind it, so it is masked off. Each round takes the
        // lowest set bit and clears it.
        for (std::uint64_t left = places & (accept - 1); left != 0; left &= left - 1) {
            const auto i = static_cast<std::size_t>(std::countr_zero(left));
            if (!accepts(pattern, pattern.steps[i], c)) continue;
            // A repeating step keeps its place after taking a character, any other moves to the
            // next. closure() then adds the ways on.
            next |= (pattern.repeating >> i & 1) != 0 ? std::uint64_t{1} << i : std::uint64_t{1} << (i + 1);
        }
        // No place is left, and no further character could bring one back.
        if (next == 0) return false;
        places = closure(next);
    }
    return (places & accept) != 0;
}

// A literal text against a table pattern: whether the pattern names it, or
// (`below`) a directory above it.
bool literal_named(std::string_view text, std::string_view pattern, bool below) {
    if (below) {
        // A matching text, or one below a match, contains the pattern's last literal name, so a
        // plain search rules out most rows before anything is compiled.
        const std::string_view tail = literal_tail(pattern);
        if (!tail.empty() && text.find(tail) == std::string_view::npos) return false;
    }
    Compiled compiled;
    if (compile(pattern, compiled)) return run_matcher(compiled, text, below);
    const std::vector<Token> mine = tokens_of(text, true);
    if (intersect(mine, tokens_of(pattern, false))) return true;
    return below && intersect(mine, tokens_of(std::string(pattern) + "/**", false));
}

bool is_under(std::string_view path, std::string_view base) noexcept {
    // Strictly below: a path is not under itself. "/" needs its own case because it already ends
    // with the slash that the general test expects after the base, the one that tells /a/b from
    // /ab.
    if (base == "/") return path.starts_with('/') && path.size() > 1;
    return path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/';
}

std::string_view last_name(std::string_view path) noexcept {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// For a word's pattern against a row that names files wherever they lie:
// whether the word's last name aims at the row's name. A bare wildcard
// ("*") aims at nothing in particular; against a row's wildcard name
// ("*.pem") the word's name must hold the row's fixed head and tail
// ("certs/*.pem" does, "*.json" does not aim at "service-account*.json").
bool name_may_be(std::string_view word_pattern, std::string_view row_pattern) {
    const std::string_view mine = last_name(word_pattern);
    const std::string_view theirs = last_name(row_pattern);
    if (mine.find_first_not_of("*?") == std::string_view::npos) return false;
    const std::size_t first = theirs.find('*');
    // With no "*" in the row's name, or a wildcard only in the word's directories, there is no
    // head and tail to compare; the full match decides.
    if (first == std::string_view::npos || !has_unescaped_glob(mine)) return true;
    const std::string_view head = theirs.substr(0, first);
    const std::string_view tail = theirs.substr(theirs.rfind('*') + 1);
    std::size_t mine_first = 0;
    // An escaped character counts as two, so a trailing backslash can carry this past the end;
    // hence the min() below.
    while (mine_first < mine.size() && mine[mine_first] != '*' && mine[mine_first] != '?' && mine[mine_first] != '[')
        mine_first += mine[mine_first] == '\\' ? 2 : 1;
    std::size_t mine_last = mine.size();
    while (mine_last > 0 && mine[mine_last - 1] != '*' && mine[mine_last - 1] != '?' && mine[mine_last - 1] != ']')
        --mine_last;
    const std::string fixed_head = unescape_glob(mine.substr(0, std::min(mine_first, mine.size())));
    const std::string fixed_tail = unescape_glob(mine.substr(mine_last));
    // For "*.pem" against a row "*.pem" the heads are empty and both tails are ".pem", so it
    // holds. For "*.json" against "service-account*.json" the word's head is empty and lacks
    // "service-account".
    return std::string_view(fixed_head).starts_with(head) && std::string_view(fixed_tail).ends_with(tail);
}

// Whether a path written is the home directory, a directory above it, or a
// pattern naming every entry of one of them.
bool home_itself_or_all_of_it(const ResolvedPath& path, const std::string& home) {
    const auto holds_home = [&](const std::string& directory) { return directory == home || is_under(home, directory); };
    if (!path.pattern) return holds_home(path.path);
    const std::vector<std::string> parts = components(path.path);
    if (parts.empty() || !has_unescaped_glob(parts.back()) || parts.back().find_first_not_of("*?") != std::string::npos)
        return false;
    std::vector<std::string> literal;
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
        if (has_unescaped_glob(parts[k])) return false;
        literal.push_back(unescape_glob(parts[k]));
    }
    return holds_home(join(literal, "/"));
}

// Writing to these leaves no file behind, so judge_path returns early for them. normalise turns
// stream aliases into three of these names.
constexpr std::string_view kNotFiles[] = {"/dev/null", "/dev/stdout", "/dev/stderr", "/dev/stdin", "/dev/tty"};

}  // namespace

PathState initial_path_state(const AnalysisContext* context) {
    PathState state;
    // Set before the null check, so lookups work without a context too. Copies of the state, such
    // as the one `record` makes in follow_command, share this one object.
    state.disk = std::make_shared<DiskLookups>();
    if (context == nullptr) return state;
    // A relative value says nothing about where it lies, so it counts as not given.
    const auto absolute = [](const std::optional<std::string>& value) -> std::optional<std::string> {
        if (!value || !value->starts_with('/')) return std::nullopt;
        return normalize_path(*value);
    };
    state.project_root = absolute(context->project_root);
    state.cwd = absolute(context->cwd);
    // Must come before the project root is dropped below: the command still runs in that
    // directory, even when it is no project. A root equal to the home directory is kept, as
    // is_under is strict.
    if (!state.cwd) state.cwd = state.project_root;
    state.home = absolute(context->home_dir);
    // The whole file system, or a directory holding the home directory
    // (/home), is no project: nothing written there is inside one.
    if (state.project_root && (*state.project_root == "/" || (state.home && is_under(*state.home, *state.project_root))))
        state.project_root.reset();
    return state;
}

// A word may give several paths. For each brace alternative the order is: the path as written, if
// a link on disk leads elsewhere; glob matches that pass such links; last, the path as reached.
// follow_command relies on the reached one coming second of two.
std::vector<ResolvedPath> resolve_word(std::string_view raw, const PathState& state, bool tilde) {
    std::vector<std::string> words;
    expand_braces(raw, words);
    std::vector<ResolvedPath> out;
    out.reserve(words.size());
    for (const std::string& word : words) {
        // An unquoted {} stands for what find hands over; when matches are known, they take its
        // place as they are, already resolved.
        if (word == "{}" && !state.find_matches.empty()) {
            out.insert(out.end(), state.find_matches.begin(), state.find_matches.end());
            continue;
        }
        const Expanded e = expand_word(word, state, tilde);
        const std::string& text = e.glob ? e.escaped : e.plain;
        std::string absolute;
        bool pattern = e.glob;
        // home_unknown is tested, not a leading "~": a quoted '~' is an ordinary file name and
        // belongs below the working directory.
        if (text.starts_with('/') || e.home_unknown) {
            absolute = text;
        } else if (state.cwd) {
            absolute = (e.glob ? escape(*state.cwd) : *state.cwd) + "/" + text;
        } else {
            absolute = "**/" + (e.glob ? text : escape(text));
            pattern = true;
        }
        // As named, then, where a link on disk leads elsewhere, as reached.
        ResolvedPath reached = normalise(absolute, pattern, state, e.known);
        reached.known = reached.known && e.known;
        if (reached.reached) {
            ResolvedPath named = normalise(absolute, pattern, state);
            named.known = named.known && e.known;
            out.push_back(std::move(named));
        }
        // A glob's matches that pass a link on disk, each where it leads.
        if (e.glob && e.known && reached.known && reached.path.starts_with('/') && !reached.path.starts_with("/**")) {
            for (const std::string& match : glob_matches_through_links(reached.path)) {
                ResolvedPath linked = normalise(match, false, state, true);
                if (linked.reached) out.push_back(std::move(linked));
            }
        }
        out.push_back(std::move(reached));
    }
    return out;
}

// Uses the same limit as resolve_word, so the count does not go above 64.
std::size_t brace_alternatives(std::string_view raw) {
    std::vector<std::string> words;
    expand_braces(raw, words);
    return words.size();
}

std::string escape_glob(std::string_view text) { return escape(text); }

// Skips the character after each backslash. A lone "]" is no pattern.
bool has_unescaped_glob(std::string_view part) noexcept {
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] == '\\') ++i;
        else if (part[i] == '*' || part[i] == '?' || part[i] == '[') return true;
    }
    return false;
}

// Undoes escape(). A backslash at the very end escapes nothing and is kept.
std::string unescape_glob(std::string_view part) {
    std::string out;
    for (std::size_t i = 0; i < part.size(); ++i) {
        if (part[i] == '\\' && i + 1 < part.size()) ++i;
        out.push_back(part[i]);
    }
    return out;
}


// The whole text must match; a path below a match does not count here.
bool glob_matches(std::string_view text, std::string_view pattern) { return literal_named(text, pattern, false); }

bool globs_intersect(std::string_view a, std::string_view b) {
    return intersect(tokens_of(a, false), tokens_of(b, false));
}

namespace {

// Whether a word's pattern may name what a table pattern names.
bool shell_glob_meets(std::string_view word_pattern, std::string_view table_pattern) {
    // Only the word follows the shell's rule on leading dots. A "*" in a table pattern also covers
    // names that begin with one.
    return intersect(tokens_of(word_pattern, false, true), tokens_of(table_pattern, false));
}

}  // namespace

Place place_of(const ResolvedPath& path, const PathState& state) {
    // A path whose text, home or starting directory is not known has no place, and without a
    // project there is nothing to compare with.
    if (!path.known || !state.project_root || !path.path.starts_with('/') || path.path.starts_with("/**"))
        return Place::Unknown;
    const std::string& root = *state.project_root;
    if (!path.pattern) {
        if (path.path == root) return Place::Root;
        if (!is_under(path.path, root)) return Place::Outside;
        const std::string git = root == "/" ? "/.git" : root + "/.git";
        if (path.path == git || is_under(path.path, git)) return Place::GitDirectory;
        return Place::Inside;
    }
    // A pattern: the literal directories before its first pattern component.
    const std::vector<std::string> parts = components(path.path);
    std::vector<std::string> literal;
    std::size_t k = 0;
    while (k < parts.size() && !has_unescaped_glob(parts[k])) literal.push_back(unescape_glob(parts[k++]));
    const std::string base = join(literal, "/");
    if (base != root && !is_under(base, root)) return Place::Outside;
    const std::string escaped_root = escape(root == "/" ? "" : root);
    if (shell_glob_meets(path.path, escaped_root + "/.git") || shell_glob_meets(path.path, escaped_root + "/.git/**"))
        return Place::GitDirectory;
    // Every entry of the root counts as the root itself. The length test comes first and guards
    // parts[k], since a pattern path may have no wildcard left.
    if (base == root && k + 1 == parts.size() &&
        parts[k].find_first_not_of("*?") == std::string::npos)
        return Place::Root;
    return Place::Inside;
}

bool may_name(const ResolvedPath& path, std::string_view table_pattern, const PathState& state) {
    if (!path.known) return false;
    if (path.path.starts_with("/**/")) {
        // A relative path from a directory not known: it names what the
        // pattern names only through its own names (".ssh/id_rsa" may be
        // ~/.ssh/id_rsa, "x" is nothing in particular).
        const std::string mine = path.path.substr(3);
        std::string pattern(table_pattern);
        if (pattern.starts_with("~/")) pattern.replace(0, 2, "**/");
        else if (pattern.starts_with('/')) pattern.insert(0, "**");
        const std::vector<Token> tokens = tokens_of(mine, false, true);
        return intersect(tokens, tokens_of(pattern, false)) || intersect(tokens, tokens_of(pattern + "/**", false));
    }
    if (!path.pattern) {
        // A literal path: "~/" stands for the home directory, any /home/USER
        // and /root, each a literal head of the path.
        const std::string_view text = path.path;
        if (!table_pattern.starts_with("~/") || text.starts_with('~')) return literal_named(text, table_pattern, true);
        // Keeps the slash, which is the boundary test for the heads below: with the home /srv/u,
        // the path /srv/u2/x leaves "2/x", and that cannot match a text beginning with "/".
        const std::string_view rest = table_pattern.substr(1);
        if (state.home && text.starts_with(*state.home) && literal_named(text.substr(state.home->size()), rest, true))
            return true;
        if (text.starts_with("/root") && literal_named(text.substr(5), rest, true)) return true;
        if (!text.starts_with("/home/")) return false;
        // Searches from index 6, just after "/home/", so it finds the slash that ends the user's
        // name: in /home/u/x it is at 7 and "/x" is compared.
        const std::size_t slash = text.find('/', 6);
        return slash != std::string_view::npos && literal_named(text.substr(slash), rest, true);
    }
    // Built on first use and kept for the other forms of the home directory, as a row is often
    // ruled out before they are needed.
    std::optional<std::vector<Token>> tokens;
    const auto one = [&](std::string_view pattern) {
        if (!tokens) tokens = tokens_of(path.path, false, true);
        return pattern_may_name(*tokens, path.path, pattern);
    };
    if (!table_pattern.starts_with("~/")) return one(table_pattern);
    const std::string_view rest = table_pattern.substr(1);
    if (path.path.starts_with('~')) return one(table_pattern);
    // Each expansion only when the word may start as it does.
    if (state.home && literal_heads_agree(path.path, *state.home, true) && one(escape(*state.home) + std::string(rest)))
        return true;
    // The single "*" does not cross a slash, so it stands for exactly one user's directory.
    if (literal_heads_agree(path.path, "/home/", true) && one("/home/*" + std::string(rest))) return true;
    return literal_heads_agree(path.path, "/root", true) && one("/root" + std::string(rest));
}

bool in_hooks_directory(const ResolvedPath& path, const PathState& state) {
    // The directory is a plain path, so it is escaped before being used as a table pattern;
    // may_name then covers what lies below it as well.
    return state.hooks_directory && may_name(path, escape(*state.hooks_directory), state);
}

PathJudgement judge_path(const ResolvedPath& path, PathUse use, const PathState& state, const AnalysisContext* context) {
    PathJudgement out;
    const auto raise = [&](Decision effect, std::string_view rule, std::string detail) {
        // A finding replaces the recorded one only if its effect compares greater, or if nothing
        // above Allow is recorded. Among equal effects the first keeps its rule and text, so the
        // order of the checks below decides what the user is told.
        if (effect <= out.effect && out.effect != Decision::Allow) return;
        out.effect = effect;
        out.rule = rule;
        out.detail = std::move(detail);
    };
    const std::string& shown = path.path;
    if (!path.unreachable.empty()) raise(Decision::Ask, "guard:unknown-file", shown + ": " + std::string(path.unreachable));
    if (!path.pattern && std::find(std::begin(kNotFiles), std::end(kNotFiles), shown) != std::end(kNotFiles)) return out;
    const bool writes = use == PathUse::Written || use == PathUse::WrittenInto;
    // A literal path is compared only with the rows whose literal character
    // pairs it holds.
    const bool literal = !path.pattern && path.known && !path.path.starts_with("/**/");
    const std::uint64_t have = literal ? text_pairs(path.path) : 0;
    const auto may_hold = [&](std::uint64_t need) { return !literal || pairs_allow(need, have); };

    // Secrets, credentials and protected files, named in any way.
    bool exempt = false;
    for (const SecretFile& row : secret_file_table()) {
        if (!row.secret) {
            // Rows not marked secret are exceptions. They shield only from secret rows further
            // down the table, so the table's order matters. A pattern gets no exemption, because
            // it may match other files besides the exempt one.
            exempt = exempt || (!path.pattern && path.known && may_hold(row.pairs) && glob_matches(path.path, row.pattern));
            continue;
        }
        if (exempt) break;
        // A name that is a bare wildcard ("*", "?*") may match any file of a
        // directory: judged by the directory's rows, not by names of files.
        if (path.pattern && row.pattern.starts_with("**/") && !name_may_be(path.path, row.pattern)) continue;
        if (!may_hold(row.pairs) || !may_name(path, row.pattern, state)) continue;
        raise(Decision::Ask, "guard:secret", shown + " (" + std::string(row.what) + ")");
        break;
    }
    if (!exempt && !path.pattern && path.known) {
        if (const auto match = lookup_sensitivity(path.path);
            match && (match->sensitivity == Sensitivity::Secrets || match->sensitivity == Sensitivity::Protected))
            raise(Decision::Ask, "guard:secret", shown + " (" + std::string(match->description) + ")");
    }
    if (context != nullptr && path.known) {
        for (const std::string& protected_path : context->protected_paths) {
            if (protected_path.empty()) continue;
            // A literal path is searched for the text. The same test for a pattern is whether it
            // meets the text with anything around it.
            const bool hit = path.pattern ? shell_glob_meets(path.path, "**" + escape(protected_path) + "**")
                                          : path.path.find(protected_path) != std::string::npos;
            if (hit) raise(Decision::Ask, "guard:secret", shown + " (a protected path)");
        }
    }
    // Reads end here; what follows concerns changing a file.
    if (!writes) return out;

    // The home directory itself, a directory holding it, or every entry of
    // it (rm -rf ., cd ~ && rm -rf *): never allowed, however it is named.
    if (use == PathUse::Written && state.home && path.known && path.path.starts_with('/') &&
        home_itself_or_all_of_it(path, *state.home)) {
        raise(Decision::Deny, "guard:home-delete", "writes or removes " + shown + ", which is or holds the home directory");
        return out;
    }

    // Shell start-up and credential files: a write is never allowed.
    for (const ProtectedFile& row : protected_file_table()) {
        if (!may_hold(row.pairs)) continue;
        std::string pattern(row.path);
        // may_name covers paths below a pattern, so a directory row needs no trailing slash. Rows
        // that are not absolute lie in the home directory: "x/" becomes "~/x".
        if (pattern.ends_with('/')) pattern.pop_back();
        if (!pattern.starts_with('/')) pattern.insert(0, "~/");
        if (!may_name(path, pattern, state)) continue;
        raise(Decision::Deny, "guard:start-up-write",
              "writes " + shown + (row.kind == FileKind::StartUp ? " (shell start-up file)" : " (credential file)"));
        break;
    }
    for (const RunLaterFile& row : run_later_file_table()) {
        if (!may_hold(row.pairs) || !may_name(path, row.pattern, state)) continue;
        raise(row.effect, "guard:runs-later", "writes " + shown + ": " + std::string(row.reason));
        // A row that only asks does not end the search, since a later one may deny.
        if (row.effect == Decision::Deny) break;
    }
    if (in_hooks_directory(path, state))
        raise(Decision::Deny, "guard:runs-later", "writes " + shown + ": " + std::string(kHooksDirectoryReason));
    if (!path.known) {
        raise(Decision::Ask, "guard:outside-write", "writes a path that expands at run time");
    } else {
        switch (place_of(path, state)) {
            case Place::Inside: break;
            case Place::Root:
                // Putting something into the root is ordinary work in the project; only a write to
                // the root as such is asked about.
                if (use == PathUse::WrittenInto) break;
                raise(Decision::Ask, "guard:outside-write", "writes " + shown + ", the project root itself");
                break;
            case Place::GitDirectory:
                raise(Decision::Ask, "guard:outside-write", "writes " + shown + " inside .git");
                break;
            case Place::Unknown:
                // Without a project, a relative path stays where the command runs.
                if (!state.project_root && path.path.starts_with("/**/") && !path.climbs) break;
                [[fallthrough]];
            case Place::Outside:
                raise(Decision::Ask, "guard:outside-write",
                      "writes " + shown + (path.through_link ? " through a link" : "") + " outside the project");
                break;
        }
    }
    return out;
}

void follow_command(PathState& state, std::string_view base, const std::vector<std::string_view>& words) {
    if (base == "popd") {
        state.cwd.reset();
        return;
    }
    if (base == "cd" || base == "pushd") {
        std::size_t k = 0;
        while (k < words.size() && words[k].size() > 1 && words[k][0] == '-' && words[k] != "--") ++k;
        if (k < words.size() && words[k] == "--") ++k;
        if (k >= words.size()) {
            // cd alone goes home; pushd alone swaps the top two directories.
            if (base == "cd") state.cwd = state.home;
            else state.cwd.reset();
            return;
        }
        // These name a directory from the shell's history or stack, which the state does not keep.
        if (words[k] == "-" || (base == "pushd" && (words[k].starts_with('+') || words[k].starts_with('-')))) {
            state.cwd.reset();
            return;
        }
        std::vector<ResolvedPath> target = resolve_word(words[k], state);
        if (target.size() == 2 && target[1].reached) target.erase(target.begin());  // where the kernel stands
        // Only one known, literal, absolute target moves the directory. Several alternatives or a
        // pattern leave it unknown.
        if (target.size() == 1 && target[0].known && !target[0].pattern && target[0].path.starts_with('/'))
            state.cwd = target[0].path;
        else
            state.cwd.reset();
        return;
    }
    if (base != "ln") return;
    bool symbolic = false;
    bool relative = false;
    std::optional<std::string_view> directory;
    std::vector<std::string_view> operands;
    bool options_end = false;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::string_view w = words[k];
        // A lone "-" is an operand, and after "--" so is everything else.
        if (options_end || w.size() < 2 || w[0] != '-') {
            operands.push_back(w);
        } else if (w == "--") {
            options_end = true;
        } else if (w.starts_with("--")) {
            if (w == "--symbolic") symbolic = true;
            else if (w == "--relative") relative = true;
            else if (w.starts_with("--target-directory=")) directory = w.substr(19);
            else if ((w == "--target-directory" || w == "--suffix") && k + 1 < words.size()) {
                // --suffix takes a value too. It is stepped over so that it is not counted as an
                // operand, which would change what the last operand means.
                if (w == "--target-directory") directory = words[k + 1];
                ++k;
            }
        } else {
            for (std::size_t c = 1; c < w.size(); ++c) {
                if (w[c] == 's') symbolic = true;
                if (w[c] == 'r') relative = true;
                if (w[c] == 't' || w[c] == 'S') {
                    // In a cluster the value of t or S is the rest of the word, or the next word
                    // if nothing follows: "-st/d" and "-st /d" both give /d. The cluster ends
                    // there, hence the break.
                    const std::string_view value = c + 1 < w.size() ? w.substr(c + 1) : k + 1 < words.size() ? words[++k] : "";
                    if (w[c] == 't') directory = value;
                    break;
                }
            }
        }
    }
    if (operands.empty()) return;
    const auto record = [&](std::string_view target_word, const ResolvedPath& link) {
        // The target starts empty and stays so when it cannot be resolved to one known path. The
        // link is recorded anyway, and normalise then treats paths through it as unknown.
        PathState::Link entry{link.path, {}};
        PathState where = state;
        // A symbolic link keeps its text as given, and that is read from the link's directory:
        // ../b for the link /x/y/l is /x/b. Hard links and --relative take the target from the
        // working directory instead; hard links are recorded too, being another name for the same
        // file.
        if (symbolic && !relative) {
            const std::size_t slash = link.path.rfind('/');
            where.cwd = slash == 0 ? std::string("/") : link.path.substr(0, slash);
        }
        std::vector<ResolvedPath> target = resolve_word(target_word, where);
        if (target.size() == 2 && target[1].reached) target.erase(target.begin());
        if (target.size() == 1 && target[0].known && !target[0].pattern) entry.target = target[0].path;
        // normalise compares links by their exact absolute path, so one with an unknown or pattern
        // name could not be found again.
        if (link.known && !link.pattern && link.path.starts_with('/')) state.links.push_back(std::move(entry));
    };
    const auto base_name = [](std::string_view word) {
        while (word.size() > 1 && word.ends_with('/')) word.remove_suffix(1);
        const std::size_t slash = word.rfind('/');
        return slash == std::string_view::npos ? word : word.substr(slash + 1);
    };
    std::vector<std::string_view> targets = operands;
    std::string destination;
    if (directory) {
        destination = std::string(*directory);
    } else if (operands.size() == 1) {
        // With a single operand the link is made in the working directory under the target's own
        // name.
        destination = ".";
    } else {
        destination = std::string(operands.back());
        targets.pop_back();
    }
    for (const std::string_view target : targets) {
        // The destination names the link, or a directory that receives it.
        if (!directory && operands.size() == 2)
            for (const ResolvedPath& link : resolve_word(destination, state)) record(target, link);
        const std::string_view name = base_name(target);
        // Nothing is left to name an entry in the directory, as with the target "/" or "..".
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) continue;
        for (const ResolvedPath& link : resolve_word(destination + "/" + std::string(name), state))
            record(target, link);
    }
}

}  // namespace quorvane::decision

// --- the decider's path checks ---------------------------------------------------

namespace quorvane::decision {

namespace {

// Compares whole components, so "a..b" does not count.
bool has_dot_dot(std::string_view path) noexcept {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::optional<FileKind> Decider::protected_file(std::string_view path) const {
    // Two readings of the path: as written, and for a relative one also against the context's
    // directory. The second stays empty when it does not apply and is skipped.
    std::string forms[2];
    forms[0] = normalize_path(path);
    while (forms[0].starts_with("./")) forms[0].erase(0, 2);
    if (context_ != nullptr && !path.starts_with('~') && !path.starts_with('/'))
        forms[1] = resolve_path(path, *context_);
    // Whether `p` occurs in `form` right after a "/"; at its end when `at_end`.
    const auto after_slash = [](std::string_view form, std::string_view p, bool at_end) {
        if (at_end) return form.size() > p.size() && form.ends_with(p) && form[form.size() - p.size() - 1] == '/';
        // The search starts at 1 so that form[at - 1] exists; a match at the very start is tested
        // separately by the caller.
        for (std::size_t at = form.find(p, 1); at != std::string_view::npos; at = form.find(p, at + 1))
            if (form[at - 1] == '/') return true;
        return false;
    };
    for (const std::string& form : forms) {
        if (form.empty()) continue;
        const std::uint64_t have = text_pairs(form);
        for (const ProtectedFile& row : protected_file_table()) {
            if (!pairs_allow(row.pairs, have)) continue;  // the row's text is in every form it matches
            const std::string_view p = row.path;
            // A trailing slash marks a row that covers a directory's contents. Rows that are not
            // absolute match below any directory, but only at the start of a name: a row "x"
            // matches "a/x" and not "a/yx".
            const bool directory = p.ends_with('/');
            bool match;
            if (p.starts_with('/')) {
                match = form == p || (directory ? form.starts_with(p) : form == p);
            } else if (directory) {
                match = form.starts_with(p) || after_slash(form, p, false);
            } else {
                match = form == p || after_slash(form, p, true);
            }
            if (match) return row.kind;
        }
    }
    return std::nullopt;
}

// Whether a path written by the command stays under the project root.
bool Decider::inside_project(const Unquoted& path) const {
    // False here means "not shown to be inside": text that expands at run time or matches several
    // files gives no single path to compare.
    if (path.dynamic || path.glob || path.text.empty()) return false;
    std::string p = path.text;
    if (p.starts_with('~')) {
        // Only the user's own home is filled in; ~name is not, and neither is ~ when the home is
        // not given.
        if (context_ == nullptr || !context_->home_dir || !(p == "~" || p.starts_with("~/"))) return false;
        p = *context_->home_dir + p.substr(1);
    }
    const std::optional<std::string>* root = nullptr;
    // Without a project root the working directory takes its place. `root` is non-null only when
    // context_ is, so the dereferences further down rely on the next check.
    if (context_ != nullptr) root = context_->project_root ? &context_->project_root : &context_->cwd;
    if (root == nullptr || !*root) return !p.starts_with('/') && !has_dot_dot(p);
    const std::string resolved = p.starts_with('/') ? normalize_path(p) : resolve_path(p, *context_);
    // A ".." still present after normalising climbs above a start that is not known, so comparing
    // prefixes would mean nothing.
    if (has_dot_dot(resolved)) return false;
    const std::string base = normalize_path(**root);
    if (base == "/") return resolved.starts_with('/');
    // The slash after the base keeps a sibling such as /p2 from counting as inside /p.
    return resolved == base || (resolved.size() > base.size() && resolved.starts_with(base) &&
                                resolved[base.size()] == '/');
}

}  // namespace quorvane::decision
