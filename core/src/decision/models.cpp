// Understanding commands through the tool models: a command's words read as
// its tool reads them (getopt_long's clusters, attached values and prefixes).
#include <algorithm>
#include <cctype>
#include <optional>

#include "decision/tool_model.hpp"

namespace quorvane::decision {

// The phrases are written to follow "tool option: " in a refusal. The return after the switch
// covers a value outside the enum.
std::string_view to_string(Effect effect) noexcept {
    switch (effect) {
        case Effect::Reads: return "reads";
        case Effect::Runs: return "runs a program";
        case Effect::Loads: return "loads code or configuration";
        case Effect::Reaches: return "reaches a host the command line chooses";
        case Effect::Writes: return "writes files or state";
        case Effect::Secrets: return "prints secrets";
    }
    return "reads";
}

namespace {

// Calls `each` with every spelling of a row; stops when it returns true.
template <typename Each>
bool any_name(std::string_view names, Each each) {
    // Spellings are separated by one space, as in "-e --regexp". For the last one find gives npos,
    // and substr then takes all that is left.
    while (!names.empty()) {
        const std::size_t space = names.find(' ');
        const std::string_view name = names.substr(0, space);
        if (each(name)) return true;
        if (space == std::string_view::npos) break;
        names.remove_prefix(space + 1);
    }
    return false;
}

bool names_contain(std::string_view names, std::string_view name) {
    // Whole spellings are compared, so "--file" is not found in a row that holds only "--files".
    return any_name(names, [&](std::string_view n) { return n == name; });
}

bool is_number(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads one command's words against one model and fills in an Understanding. It works by refusal:
// the first thing it cannot account for stops the reading, and `understood` becomes true only
// after every check has passed. An instance serves one call of read(), and the model, words and
// result must outlive it.
class Reader {
public:
    Reader(const ToolModel& model, std::string_view tool, const std::vector<Unquoted>& words, Understanding& out)
        : model_(model), tool_(tool), words_(words), out_(out) {}

    void read() {
        out_.name = std::string(tool_);
        out_.data_only = model_.data_only;
        out_.writes = model_.writes;
        // The tool's own options are in rows_[0]; rows_[1] stays empty until a subcommand is
        // chosen.
        rows_[0] = model_.options;
        Operands operands = model_.operands;
        bool after_dashes = false;
        std::size_t k = 0;
        std::optional<std::size_t> first_operand;
        const bool has_subcommands = !model_.subcommands.empty();
        // A tool without subcommands starts as if one had been chosen, so its first plain word is
        // already an operand.
        bool chose_subcommand = !has_subcommands;
        const SubcommandModel* chosen = nullptr;
        for (; k < words_.size(); ++k) {
            const Unquoted& word = words_[k];
            const std::string& w = word.text;
            // Tools with single-dash long options do not get this end marker; for them "--" goes
            // on to the option lookup.
            if (!after_dashes && model_.style != Style::SingleDash && w == "--") {
                after_dashes = true;
                continue;
            }
            // A lone "-" is an operand, hence the size check.
            const bool option = !after_dashes && w.size() > 1 && w[0] == '-' && !text_style();
            if (option) {
                // A word that expands could become a different option from the one looked up, so
                // it is refused unless expands_in_value_only accepts it.
                if (word.dynamic && !expands_in_value_only(word))
                    return refuse(brief_word(w) + ": an option word expands at run time");
                // read_option gets k by reference and moves it past a value held in the next word.
                if (!read_option(k)) return;
                continue;
            }
            if (!chose_subcommand) {
                // A glob is refused too, since the shell may replace it with file names before the
                // tool sees it.
                if (word.dynamic || word.glob) return refuse("the subcommand is not a plain word");
                const SubcommandModel* sub = find_subcommand(k);
                if (sub == nullptr) return refuse(std::string(tool_) + " " + brief_word(w) + ": subcommand not known");
                chose_subcommand = true;
                chosen = sub;
                // The subcommand's words are counted by their spaces: "remote show" has one space,
                // so count is 2, k moves on by 1 here and the loop's ++k steps past "show".
                const std::size_t count = static_cast<std::size_t>(std::count(sub->words.begin(), sub->words.end(), ' ')) + 1;
                out_.name.append(" ").append(sub->words);
                out_.writes = sub->writes;
                k += count - 1;
                // For these tools the general options count only before the subcommand; emptying
                // the row set makes later words match the subcommand's options alone.
                if (model_.globals_first) rows_[0] = {};
                rows_[1] = sub->options;
                operands = sub->operands;
                continue;
            }
            // The subcommand's own words do not get this far, so `first` means the first real
            // operand, which may be a pattern, a program or a mode.
            if (!first_operand) first_operand = k;
            ++operand_count_;
            if (!read_operand(k, operands, k == *first_operand)) return;
        }
        // A call that asks for the version or help is excused from the needs below and from naming
        // a subcommand. The test is on the row, so a short spelling listed in the same row counts
        // too.
        const bool asks_about_itself = std::any_of(used_.begin(), used_.end(), [](const OptionRow* row) {
            return names_contain(row->names, "--version") || names_contain(row->names, "--help");
        });
        if (!chose_subcommand && !asks_about_itself) return refuse(std::string(tool_) + ": no subcommand");
        if (!model_.needs.empty() && !asks_about_itself && !used_one_of(model_.needs))
            return refuse(std::string(tool_) + " without one of " + std::string(model_.needs) +
                          ": not a read-only use");
        if (chosen != nullptr && !chosen->needs.empty() && !asks_about_itself && !used_one_of(chosen->needs))
            return refuse(std::string(tool_) + " " + std::string(chosen->words) + " without one of " +
                          std::string(chosen->needs) + ": not a read-only use");
        // This need applies only when an operand was given; the bare subcommand passes without the
        // option.
        if (chosen != nullptr && !chosen->operands_need.empty() && operand_count_ > 0 && !used_one_of(chosen->operands_need))
            return refuse(std::string(tool_) + " " + std::string(chosen->words) + " NAME without one of " +
                          std::string(chosen->operands_need) + ": not a read-only use");
        // With max_operands 1, a second operand brings the count to 2 and is refused.
        if (operand_count_ > model_.max_operands)
            return refuse(std::string(tool_) + ": an operand past the " + std::to_string(model_.max_operands) +
                          " it reads is a file it writes");
        // Decided after the loop because --force-local may stand after the archive's name.
        if (!remote_archive_.empty() && !used_one_of("--force-local"))
            return refuse(std::string(tool_) + " " + brief_word(remote_archive_) +
                          ": an archive on another host, reached through a remote shell");
        // Programs can come from several words, so they are judged once all words are read.
        if (!check_special()) return;
        out_.understood = true;
    }

private:
    // Whether a row holding one of `spellings` was used.
    bool used_one_of(std::string_view spellings) const {
        // `spellings` may list several options, and one is enough. Rows are compared by their
        // names, so whichever spelling the command used counts.
        return std::any_of(used_.begin(), used_.end(), [&](const OptionRow* row) {
            return any_name(spellings, [&](std::string_view n) { return names_contain(row->names, n); });
        });
    }

    // A tool that takes plain text and has no options: a word such as "-n" is then text too, not
    // an unknown option.
    bool text_style() const { return model_.operands == Operands::Text && model_.options.empty(); }

    static std::string brief_word(std::string_view w) {
        // Keeps a long word from filling the refusal message.
        return std::string(w.substr(0, std::min<std::size_t>(w.size(), 40)));
    }

    void refuse(std::string why) {
        // The first reason is kept, so a later refusal cannot hide the original cause.
        if (out_.refusal.empty()) out_.refusal = std::move(why);
        out_.understood = false;
    }

    const SubcommandModel* find_subcommand(std::size_t k) const {
        // The first row whose words all match wins, so if one subcommand's words begin another's,
        // the longer has to be listed first. The words must follow one another directly; an option
        // in between breaks the match.
        for (const SubcommandModel& sub : model_.subcommands) {
            std::string_view rest = sub.words;
            std::size_t at = k;
            bool match = true;
            while (!rest.empty()) {
                const std::size_t space = rest.find(' ');
                const std::string_view part = rest.substr(0, space);
                if (at >= words_.size() || words_[at].text != part) {
                    match = false;
                    break;
                }
                ++at;
                rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
            }
            if (match) return &sub;
        }
        return nullptr;
    }

    // The row one spelling names exactly, in the subcommand's rows first.
    const OptionRow* exact(std::string_view spelling) const {
        // Going from 1 to 0 lets a subcommand give a spelling its own meaning over the tool's
        // general one.
        for (int r = 1; r >= 0; --r)
            for (const OptionRow& row : rows_[r])
                if (names_contain(row.names, spelling)) return &row;
        return nullptr;
    }

    // A long option as getopt_long finds it: exactly, else by a unique prefix.
    const OptionRow* long_option(std::string_view name, bool& ambiguous) const {
        // An exact name wins before prefixes are tried, so "--file" is not ambiguous beside
        // "--files".
        if (const OptionRow* row = exact(name)) return row;
        if (model_.style != Style::Gnu) return nullptr;
        const OptionRow* found = nullptr;
        for (int r = 1; r >= 0; --r)
            for (const OptionRow& row : rows_[r])
                any_name(row.names, [&](std::string_view n) {
                    if (!n.starts_with("--") || !n.starts_with(name)) return false;
                    // Only a second row makes a prefix ambiguous; two spellings in one row mean
                    // the same option. With rows for --color and --count, "--co" is ambiguous and
                    // "--col" finds --color.
                    if (found != nullptr && found != &row) ambiguous = true;
                    found = &row;
                    return true;
                });
        return ambiguous ? nullptr : found;
    }

    bool read_option(std::size_t& k) {
        const std::string& w = words_[k].text;
        // In the single-dash style a word like "-name" is one option, not a cluster of four
        // letters.
        if (model_.style == Style::SingleDash || w.starts_with("--")) {
            const std::size_t equals = w.find('=');
            const std::string_view name = std::string_view(w).substr(0, equals);
            bool ambiguous = false;
            const OptionRow* row = model_.style == Style::SingleDash ? exact(name) : long_option(name, ambiguous);
            // These tools may be given "--flag" for "-flag": when the double dash is not listed,
            // one dash is taken off and the name tried again.
            if (row == nullptr && model_.style == Style::SingleDash && name.starts_with("--")) row = exact(name.substr(1));
            if (row == nullptr) {
                refuse(std::string(tool_) + " " + brief_word(name) +
                       (ambiguous ? ": an abbreviation of more than one option" : ": option not known"));
                return false;
            }
            if (equals != std::string::npos) {
                if (row->arg == Arg::None) {
                    refuse(std::string(tool_) + " " + brief_word(name) + ": takes no value");
                    return false;
                }
                // The value keeps the marks of the whole word, and k stays on that word, because
                // name and value share it.
                return take(*row, name, Unquoted{w.substr(equals + 1), words_[k].dynamic, words_[k].glob}, k);
            }
            // Other kinds take a value only when attached with "=", so the next word is left to be
            // read on its own.
            if (row->arg == Arg::Required || row->arg == Arg::Pair) return take_next(*row, name, k);
            return take(*row, name, std::nullopt, k);
        }
        // A cluster of short options; a value ends it.
        if (w.size() > 1 && w[1] >= '0' && w[1] <= '9' && is_number(std::string_view(w).substr(1))) {
            if (const OptionRow* row = exact("-#")) return take(*row, "-#", std::nullopt, k);
        }
        // Letters without a value are taken one by one. The first that takes one ends the cluster:
        // if only e takes a value, "-nepat" is -n and -e with "pat", while "-ne pat" takes it from
        // the next word.
        for (std::size_t c = 1; c < w.size(); ++c) {
            const char spelling[3] = {'-', w[c], '\0'};
            const OptionRow* row = exact(std::string_view(spelling, 2));
            if (row == nullptr) {
                refuse(std::string(tool_) + " " + std::string(spelling, 2) + ": option not known");
                return false;
            }
            const std::string_view name(spelling, 2);
            if (row->arg == Arg::None) {
                if (!take(*row, name, std::nullopt, k)) return false;
                continue;
            }
            if (c + 1 < w.size())
                return take(*row, name, Unquoted{w.substr(c + 1), words_[k].dynamic, words_[k].glob}, k);
            if (row->arg == Arg::Required) return take_next(*row, name, k);
            return take(*row, name, std::nullopt, k);
        }
        return true;
    }

    bool take_next(const OptionRow& row, std::string_view name, std::size_t& k) {
        if (row.arg == Arg::Pair) {
            // A Pair uses two words, a name and a value: for "--arg n v" k moves to n here and to
            // v below. Only v is passed on as the value, so the name is checked here.
            if (k + 1 >= words_.size() || words_[k + 1].dynamic) {
                refuse(std::string(tool_) + " " + std::string(name) + ": its name is missing or expands at run time");
                return false;
            }
            ++k;
        }
        if (k + 1 >= words_.size()) {
            // The tool refuses to run, or takes its default (git branch --merged).
            if (row.value == Value::Plain) return take(row, name, std::nullopt, k);
            refuse(std::string(tool_) + " " + std::string(name) + ": its value is missing");
            return false;
        }
        // k is left on the value, so the main loop goes on after it.
        ++k;
        return take(row, name, words_[k], k);
    }

    bool take(const OptionRow& row, std::string_view name, const std::optional<Unquoted>& value, std::size_t k) {
        // Kept for the checks after the loop, which ask which options were used.
        used_.push_back(&row);
        // The option's own effect comes first: anything beyond reading is refused whatever its
        // value is.
        if (row.effect != Effect::Reads) {
            refuse(std::string(tool_) + " " + std::string(name) + ": " + std::string(to_string(row.effect)));
            return false;
        }
        // With the pattern given by an option, the first operand is a path to read.
        if (is_pattern_option(name)) pattern_given_ = true;
        if (!value) return true;
        switch (row.value) {
            case Value::Plain: return true;
            case Value::Script:
                if (model_.special == Special::SedScript || model_.special == Special::AwkProgram ||
                    model_.special == Special::JqProgram) {
                    // Collected here and judged in check_special. A Script value for a tool with
                    // another `special` has no reader for its language and goes on to the refusal.
                    programs_.push_back(value->text);
                    pattern_given_ = true;
                    if (!value->dynamic) return true;
                }
                refuse(std::string(tool_) + " " + std::string(name) + ": its program expands at run time");
                return false;
            case Value::Program:
                refuse(std::string(tool_) + " " + std::string(name) + ": " + std::string(to_string(Effect::Runs)));
                return false;
            case Value::Host:
                refuse(std::string(tool_) + " " + std::string(name) + ": " + std::string(to_string(Effect::Reaches)));
                return false;
            case Value::Repository:
                // A bare remote name such as "origin" passes; a URL, or a name with two or more
                // slashes, is taken to reach a host.
                if (!value->dynamic && !names_host(value->text, true)) return true;
                refuse(std::string(tool_) + " " + std::string(name) + " " + brief_word(value->text) + ": " +
                       std::string(to_string(Effect::Reaches)));
                return false;
            case Value::PathWritten:
                refuse(std::string(tool_) + " " + std::string(name) + ": " + std::string(to_string(Effect::Writes)));
                return false;
            case Value::Filter:
                // Judged at once rather than collected, since check_special reads jq programs only
                // for tools marked JqProgram.
                if (!value->dynamic && !jq_reaches_out(value->text)) return true;
                refuse(std::string(tool_) + " " + std::string(name) + ": the filter reads the environment or imports modules");
                return false;
            case Value::Archive:
                // Only remembered here, because --force-local may still follow; the name then goes
                // through the same checks as a path that is read.
                if (remote_archive(value->text)) remote_archive_ = value->text;
                [[fallthrough]];
            case Value::PathRead:
            case Value::Directory:
                if (value->dynamic) {
                    refuse(std::string(tool_) + " " + std::string(name) + ": its path expands at run time");
                    return false;
                }
                // A URL where a path is read: the tool fetches it (kubectl get -f URL).
                if (names_host(value->text, false)) {
                    refuse(std::string(tool_) + " " + std::string(name) + " " + brief_word(value->text) + ": " +
                           std::string(to_string(Effect::Reaches)));
                    return false;
                }
                // k records which word named the path. An archive is handed on as a plain path to
                // read, so callers need no case of their own for it.
                out_.paths.push_back(NamedPath{k, value->text, row.value == Value::Archive ? Value::PathRead : row.value});
                return true;
        }
        return true;
    }

    // HOST:FILE, as GNU tar and cpio read an archive name: a colon before any "/".
    static bool remote_archive(std::string_view name) {
        const std::size_t colon = name.find(':');
        // "host:a.tar" is remote; "./a:b.tar" is not, as a slash comes before the colon, nor is
        // ":a", which has no host part.
        return colon != std::string_view::npos && colon > 0 && name.substr(0, colon).find('/') == std::string_view::npos;
    }

    bool is_pattern_option(std::string_view name) const {
        if (model_.operands != Operands::PatternThenPaths) return false;
        // --files and --type-list search for nothing, so no operand after them is a pattern.
        return name == "-e" || name == "--regexp" || name == "-f" || name == "--file" || name == "--files" ||
               name == "--type-list";
    }

    bool read_operand(std::size_t k, Operands operands, bool first) {
        const Unquoted& word = words_[k];
        // Cases that return have settled the word completely; those that break leave it to the
        // path checks after the switch.
        switch (operands) {
            case Operands::None:
                // An interpreter or a build tool asked only for its version (python3 x.py, make test).
                if (!model_.needs.empty() && model_.subcommands.empty())
                    refuse(std::string(tool_) + " " + brief_word(word.text) + ": runs what it names (only " +
                           std::string(model_.needs) + " is understood here)");
                else
                    refuse(std::string(tool_) + " " + brief_word(word.text) + ": takes no operands");
                return false;
            case Operands::Text:
                // date prints when its operand starts with "+", as in "+%F"; another operand would
                // be a time to set.
                if (model_.special == Special::DateFormat && !word.text.starts_with('+')) {
                    refuse(std::string(tool_) + " " + brief_word(word.text) + ": sets the system clock");
                    return false;
                }
                return true;
            case Operands::Plain:
                if (word.dynamic) {
                    refuse(std::string(tool_) + " " + brief_word(word.text) + ": expands at run time");
                    return false;
                }
                if (model_.special == Special::KubectlResource) return kubectl_resource(word.text);
                if (model_.special == Special::GoPackages && word.text.find('@') != std::string::npos) {
                    refuse("go " + brief_word(word.text) + ": fetches a module version from the network");
                    return false;
                }
                if (model_.special == Special::HostOperands && names_host(word.text, false)) {
                    refuse(std::string(tool_) + " " + brief_word(word.text) + ": " + std::string(to_string(Effect::Reaches)));
                    return false;
                }
                // These are the undashed words: "aux" passes, "auxe" is refused because of its e.
                // Dashed words are judged in check_special.
                if (model_.special == Special::PsWords && word.text.find('e') != std::string::npos) {
                    refuse("ps " + brief_word(word.text) + ": prints the environment of processes");
                    return false;
                }
                return true;
            case Operands::PatternThenPaths:
                // The pattern is checked for expansion but not added to the paths, since it names
                // no file.
                if (first && !pattern_given_) {
                    if (word.dynamic) {
                        refuse(std::string(tool_) + ": the pattern expands at run time");
                        return false;
                    }
                    return true;
                }
                break;
            case Operands::Program:
                // If an option has already supplied the program, even the first operand is an
                // input file.
                if (first && programs_.empty() && !pattern_given_) {
                    if (word.dynamic) {
                        refuse(std::string(tool_) + ": the program expands at run time");
                        return false;
                    }
                    programs_.push_back(word.text);
                    return true;
                }
                break;
            case Operands::PathRead: break;
            case Operands::Created:
                if (word.dynamic) {
                    refuse(std::string(tool_) + " " + brief_word(word.text) + ": a path expands at run time");
                    return false;
                }
                // Only the first operand is a mode; the ones after it are paths.
                if (model_.special == Special::AddedMode && first && !added_mode(word.text)) {
                    refuse(std::string(tool_) + " " + brief_word(word.text) + ": a mode that removes or sets permissions");
                    return false;
                }
                // A writing subcommand's paths are judged by the caller; a
                // writing tool's by the writing-tool table.
                if (model_.subcommands.empty()) return true;
                out_.paths.push_back(NamedPath{k, word.text, Value::PathWritten});
                return true;
            case Operands::Directory:
                if (word.dynamic) {
                    refuse(std::string(tool_) + " " + brief_word(word.text) + ": the directory expands at run time");
                    return false;
                }
                out_.paths.push_back(NamedPath{k, word.text, Value::Directory});
                return true;
        }
        if (model_.special == Special::ResponseFiles && word.text.starts_with('@')) {
            refuse(std::string(tool_) + " " + brief_word(word.text) + ": reads more options from a file");
            return false;
        }
        // These are find's own operators, so they must not be recorded as files.
        if (model_.special == Special::FindExpression &&
            (word.text == "(" || word.text == ")" || word.text == "!" || word.text == ",")) return true;
        if (word.dynamic) {
            refuse(std::string(tool_) + " " + brief_word(word.text) + ": a path expands at run time");
            return false;
        }
        // This comes after the check for expansion, so an assignment whose text is not known yet
        // is still refused.
        if (model_.special == Special::AwkProgram && word.text.find('=') != std::string::npos) return true;  // var=value
        out_.paths.push_back(NamedPath{k, word.text, Value::PathRead});
        return true;
    }

    // u+x, +rx, a+X,g+w: permissions added, none taken away.
    static bool added_mode(std::string_view mode) {
        while (!mode.empty()) {
            const std::size_t comma = mode.find(',');
            const std::string_view part = mode.substr(0, comma);
            // In "u+x,g+w" both parts pass. "755", "u-w" and "u=rw" have no plus, "u+" grants
            // nothing, and "u+s" has a letter outside rwxX; all of these are refused.
            const std::size_t plus = part.find('+');
            if (plus == std::string_view::npos || plus + 1 == part.size() ||
                part.substr(0, plus).find_first_not_of("ugoa") != std::string_view::npos ||
                part.substr(plus + 1).find_first_not_of("rwxX") != std::string_view::npos)
                return false;
            if (comma == std::string_view::npos) break;
            mode.remove_prefix(comma + 1);
        }
        return true;
    }

    bool kubectl_resource(std::string_view text) {
        std::string lower(text);
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        // A substring search in lower case catches "Secrets", "secret/name" and "pods,secrets"
        // alike. It also refuses another resource that merely has the word in its name.
        if (lower.find("secret") != std::string::npos) {
            refuse(std::string(tool_) + " " + brief_word(text) + ": " + std::string(to_string(Effect::Secrets)));
            return false;
        }
        return true;
    }

    bool check_special() {
        switch (model_.special) {
            case Special::SedScript:
                if (programs_.empty()) return refuse_bool("sed: no script");
                // Each script is judged by itself, and one that does more than print is enough to
                // refuse the command.
                for (const std::string& script : programs_)
                    if (!sed_script_facts(script).prints_only)
                        return refuse_bool("sed: the script does more than print");
                return true;
            case Special::AwkProgram:
                // Exactly one program is accepted: both none and several are refused.
                if (programs_.size() != 1) return refuse_bool(std::string(tool_) + ": no program on the command line");
                // In gawk "@" marks an indirect call or a directive such as @include, so the
                // character is refused wherever it stands, even inside a string.
                if (awk_program_reaches_out(programs_[0]) || programs_[0].find('@') != std::string::npos)
                    return refuse_bool(std::string(tool_) + ": the program runs commands, reaches files or calls indirectly");
                if (programs_[0].find("ENVIRON") != std::string::npos)
                    return refuse_bool(std::string(tool_) + ": the program reads the environment");
                if (word_in(programs_[0], "ARGV"))
                    return refuse_bool(std::string(tool_) + ": the program changes the files it reads (ARGV)");
                return true;
            case Special::PsWords:
                // procps reads dashed words with an x the BSD way ("bogus
                // dash"): then e in any of them prints every environment
                // (ps -auxe, ps -e -x), as checked with procps-ng 4.0.2.
                if (dashed_with('x') && dashed_with('e'))
                    return refuse_bool("ps: -x with -e is read the BSD way and prints the environment of processes");
                return true;
            case Special::JqProgram:
                // No program at all passes, unlike for sed and awk.
                for (const std::string& program : programs_) {
                    if (jq_reaches_out(program))
                        return refuse_bool(std::string(tool_) + ": the program reads the environment or imports modules");
                    // The jq check covers the names the two share; yq's own file operators need
                    // this second one.
                    if (tool_ == "yq" && yq_reaches_out(program))
                        return refuse_bool("yq: the expression reads a file it names or the environment");
                }
                return true;
            default: return true;
        }
    }

    bool dashed_with(char letter) const {
        // Looks through all words for the letter in a single-dash word, so x and e may come from
        // different words. Words starting with "--" are left out.
        return std::any_of(words_.begin(), words_.end(), [&](const Unquoted& w) {
            return w.text.size() > 1 && w.text[0] == '-' && w.text[1] != '-' && w.text.find(letter, 1) != std::string::npos;
        });
    }

    static bool jq_reaches_out(std::string_view program) {
        // "$ENV" is caught because "$" is not part of an identifier, while "environment" is not. A
        // key written ".env" is refused as well, since the dot is not looked at here.
        return word_in(program, "env") || word_in(program, "ENV") || word_in(program, "import") ||
               word_in(program, "include") || word_in(program, "modulemeta");
    }

    // yq's file and environment operators: load("f"), load_str, load_xml,
    // load_props, load_base64, strenv(NAME), envsubst; not a key of that
    // name (.load).
    static bool yq_reaches_out(std::string_view program) {
        for (const std::string_view name : {"load", "load_str", "load_xml", "load_props", "load_base64", "strenv",
                                            "envsubst"}) {
            // The search goes on after a rejected hit, so "load" used as a key does not hide a
            // real call further along.
            for (std::size_t at = program.find(name); at != std::string_view::npos; at = program.find(name, at + 1)) {
                // "load" inside "load_str" is rejected as part of a longer identifier; load_str is
                // found by its own entry in the list.
                if (!identifier_at(program, at, name.size()) || (at > 0 && program[at - 1] == '.')) continue;
                std::size_t after = at + name.size();
                while (after < program.size() && program[after] == ' ') ++after;
                // envsubst counts without a parenthesis; the other names count only when one
                // follows, with or without blanks between.
                if (name == "envsubst" || (after < program.size() && program[after] == '(')) return true;
            }
        }
        return false;
    }

    // Whether `name` occurs in the program as a whole identifier.
    static bool word_in(std::string_view program, std::string_view name) {
        for (std::size_t at = program.find(name); at != std::string_view::npos; at = program.find(name, at + 1))
            if (identifier_at(program, at, name.size())) return true;
        return false;
    }

    // Whether program[at, at + size) is not part of a longer identifier.
    static bool identifier_at(std::string_view program, std::size_t at, std::size_t size) {
        // isalnum is undefined for negative values, which a plain char may hold for bytes beyond
        // ASCII; hence the cast.
        const auto part = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        return (at == 0 || !part(program[at - 1])) && (at + size >= program.size() || !part(program[at + size]));
    }

    // Lets check_special refuse and return false in one statement.
    bool refuse_bool(std::string why) {
        refuse(std::move(why));
        return false;
    }

    const ToolModel& model_;
    // The name the command used. One model may list several names, so messages and the yq check
    // rely on this and not on the model.
    std::string_view tool_;
    const std::vector<Unquoted>& words_;
    Understanding& out_;
    // Index 0 holds the tool's options, index 1 the chosen subcommand's; lookups go through 1
    // first.
    std::span<const OptionRow> rows_[2];
    // Program texts from options and from the first operand, in the order given.
    std::vector<std::string> programs_;
    // Points into the model's tables, with one entry for each time an option is used.
    std::vector<const OptionRow*> used_;
    // Leaves out subcommand words and option values.
    std::size_t operand_count_ = 0;
    // Set once an option has supplied the pattern or program, or made one needless.
    bool pattern_given_ = false;
    std::string remote_archive_;  // an archive named HOST:FILE
};

}  // namespace

bool names_host(std::string_view text, bool repository) noexcept {
    if (text.find("://") != std::string_view::npos || text.starts_with("git@")) return true;
    // Two slashes suggest HOST/OWNER/NAME, while OWNER/NAME has one and passes. Callers checking
    // ordinary paths pass false, since slashes are normal there.
    return repository && std::count(text.begin(), text.end(), '/') >= 2;
}

Understanding understand_command(const ToolModel& model, std::string_view tool, const std::vector<Unquoted>& words) {
    Understanding out;
    // Rewrites the old undashed form into separate dashed words, so that Reader needs no special
    // case for it.
    if (model.special == Special::OldStyle && !words.empty() && !words[0].text.starts_with('-')) {
        // "tar xzf a.tar m": -x -z -f a.tar m, each value letter taking the next word.
        std::vector<Unquoted> spelled;
        // The next word that has not been given to a letter. For "xfb a.tar 20" the result is -x
        // -f a.tar -b 20, and next ends at 3.
        std::size_t next = 1;
        for (const char letter : words[0].text) {
            const char spelling[3] = {'-', letter, '\0'};
            // A first word that expands marks every letter made from it. A letter not in the model
            // is still added, so that Reader refuses it as an unknown option.
            spelled.push_back(Unquoted{spelling, words[0].dynamic, false});
            for (const OptionRow& row : model.options) {
                if (!names_contain(row.names, std::string_view(spelling, 2))) continue;
                // When the words run out the letter stays without a value, and Reader deals with
                // that as for any option.
                if (row.arg == Arg::Required && next < words.size()) spelled.push_back(words[next++]);
                break;
            }
        }
        spelled.insert(spelled.end(), words.begin() + static_cast<std::ptrdiff_t>(next), words.end());
        Reader(model, tool, spelled, out).read();
        return out;
    }
    Reader(model, tool, words, out).read();
    return out;
}

const ToolModel* find_tool_model(std::string_view tool) noexcept {
    // The first model listing the name wins. The result points into the tables and is null for a
    // tool that has no model.
    for (const std::span<const ToolModel> family : tool_families())
        for (const ToolModel& model : family)
            if (names_contain(model.names, tool)) return &model;
    return nullptr;
}

}  // namespace quorvane::decision
