// Environment dumps: commands that print the environment or variables whose
// names look secret (tokens, keys, passwords) hand the person's secrets to
// the agent; the person is asked.
#include <algorithm>
#include <cctype>

#include "decision/decider.hpp"

namespace quorvane::decision {

namespace {

// Parts of variable names that hold secrets, upper case.
constexpr std::string_view kSecretNameParts[] = {"TOKEN", "SECRET", "PASSW", "PASSPHRASE", "_PASS", "PASS_",
                                                 "API_KEY", "APIKEY", "_KEY", "KEY_", "PRIVATE", "CREDENTIAL",
                                                 "SESSION", "COOKIE", "DATABASE_URL", "_DSN", "SIGNING",
                                                 // sshpass -e, mysql's MYSQL_PWD, CI job tokens, chat webhooks
                                                 "SSHPASS", "_PWD", "JWT", "WEBHOOK"};
// Endings of such names: a personal access token (GITHUB_PAT), not a PATH.
constexpr std::string_view kSecretNameEndings[] = {"_PAT"};

bool secret_name(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper == "PASS" || upper == "KEY" || upper == "PAT") return true;
    if (std::any_of(std::begin(kSecretNameEndings), std::end(kSecretNameEndings),
                    [&](std::string_view ending) { return upper.ends_with(ending); }))
        return true;
    return std::any_of(std::begin(kSecretNameParts), std::end(kSecretNameParts),
                       [&](std::string_view part) { return upper.find(part) != std::string::npos; });
}

// The first variable a text expands ($NAME, ${NAME...}) whose name looks
// secret, or an empty view.
std::string_view secret_expansion(std::string_view text) {
    // Stopping one short of the end keeps text[i + 1] valid; a trailing $ expands nothing.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '$') continue;
        std::size_t start = i + 1;
        if (text[start] == '{') ++start;
        // Skips the ! of an indirect ${!NAME}, so that NAME itself is tested.
        if (start < text.size() && text[start] == '!') ++start;
        std::size_t end = start;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        // The name ends at the first character that cannot belong to one: ${API_KEY:-x} gives
        // API_KEY, while $( and $$ give an empty name and the scan goes on. The view points into
        // text, which must outlive it.
        const std::string_view name = text.substr(start, end - start);
        if (!name.empty() && secret_name(name)) return name;
    }
    return {};
}

// A jq program that reads the environment: the env builtin or $ENV.
bool jq_reads_environment(std::string_view program) {
    if (program.find("$ENV") != std::string_view::npos || program.find("$__prog_env") != std::string_view::npos)
        return true;
    // Only env as a word of its own counts. In env.HOME it does; .env is a field, $env a variable
    // and environment a longer word, so the search moves on to the next hit.
    for (std::size_t at = program.find("env"); at != std::string_view::npos; at = program.find("env", at + 1)) {
        const bool before = at == 0 || !(std::isalnum(static_cast<unsigned char>(program[at - 1])) ||
                                         program[at - 1] == '_' || program[at - 1] == '$' || program[at - 1] == '.');
        const std::size_t after_at = at + 3;
        const bool after = after_at >= program.size() ||
                           !(std::isalnum(static_cast<unsigned char>(program[after_at])) || program[after_at] == '_');
        if (before && after) return true;
    }
    return false;
}

}  // namespace

void Decider::check_environment_dump(const Level& level, const CommandView& view) {
    const std::vector<Unquoted>& words = view.words;
    const auto ask = [&](std::string what) {
        add(level, TraceKind::Guard, Decision::Ask, "guard:environment-dump", brief(view.sub.command) + ": " + what);
    };
    const auto operands = [&]() {
        std::vector<std::string_view> out;
        for (const Unquoted& w : words)
            if (!w.text.starts_with('-') && !w.text.starts_with('+')) out.emplace_back(w.text);
        return out;
    };
    const std::string_view base = view.base;

    if (base == "printenv") {
        const std::vector<std::string_view> names = operands();
        if (names.empty()) return ask("prints the whole environment");
        for (const std::string_view name : names)
            if (secret_name(name)) return ask("prints " + std::string(name));
        return;
    }
    if (base == "env") {
        const WrappedCommand wrapped = find_wrapped("env", word_texts(words));
        if (wrapped.at >= words.size() && wrapped.script.empty()) return ask("prints the whole environment");
        return;
    }
    if (base == "export" || base == "declare" || base == "typeset" || base == "readonly" || base == "local") {
        const std::vector<std::string_view> names = operands();
        const bool prints = std::any_of(words.begin(), words.end(), [](const Unquoted& w) {
            return w.text.starts_with('-') && w.text.find('p') != std::string::npos;
        });
        if (names.empty() && (prints || words.empty() || base == "declare" || base == "typeset"))
            return ask("prints the variables and their values");
        if (prints)
            for (const std::string_view name : names)
                if (secret_name(name)) return ask("prints " + std::string(name));
        return;
    }
    if (base == "set" && words.empty()) return ask("prints every variable and its value");
    if (base == "compgen" || base == "alias") return;
    if (base == "ps") {
        for (const Unquoted& w : words)
            if (!w.text.starts_with('-') && w.text.find('e') != std::string::npos &&
                w.text.find_first_not_of("aAcCeEfFgGhHjlLmMnNrsStTuUvVwxXZ") == std::string::npos)
                return ask("prints the environment of processes");
        return;
    }
    if (base == "jq" || base == "gojq" || base == "yq") {
        for (const Unquoted& w : words)
            if (!w.text.starts_with('-') && (jq_reads_environment(w.text) || (base == "yq" && w.text.find("env(") != std::string::npos)))
                return ask("the program reads the environment");
        return;
    }
    if (base == "echo" || base == "printf" || base == "print") {
        for (const Argument& argument : view.simple.arguments)
            if (const std::string_view name = secret_expansion(argument.text); !name.empty())
                return ask("prints $" + std::string(name));
    }
    for (const Redirection& redirection : view.simple.redirections)
        if (redirection.target.starts_with("<<"))
            if (const std::string_view name = secret_expansion(redirection.target); !name.empty())
                return ask("hands $" + std::string(name) + " to the command");
}

}  // namespace quorvane::decision
