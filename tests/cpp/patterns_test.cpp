/*
 * Runs the injection and zsh matchers over literal command texts and compares the names of the
 * rules that fired, in order, with a complete expected list. Two tests go further and compare
 * description, weight and risk factor for a text built to fire a long list of rules at once. The
 * rest covers ill-formed UTF-8 in tightly sized heap buffers, lower-casing cut at awkward places,
 * and heap use. Heap use is measured by replacing the global allocation functions, which affects
 * the whole test program, so counting is switched on just around the code being measured.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "rules/rules.hpp"
#include "rules/text_scan.hpp"

using namespace std::string_view_literals;

// Counts global allocations while `g_counting` is set, so a test can show
// that a code path allocates nothing.
namespace {
// Stays off outside the allocation test, so that allocations by gtest and by test setup do not
// count. It is a plain bool without synchronisation, so counting relies on nothing else allocating
// on another thread meanwhile.
bool g_counting = false;
// Setting the flag does not clear this; the test resets it by hand before each stretch it
// measures.
std::size_t g_allocations = 0;
}  // namespace

// The replacements pair malloc with free on purpose; the compiler's check
// for mismatched allocation functions does not know that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Incremented before the malloc, so a request that then fails counts too. The default array
    // form of new forwards to this function, so arrays are counted as well. Nothing in here may
    // allocate with new, or the function would call itself.
    if (g_counting) ++g_allocations;
    // malloc(0) may return null, but new must give a usable pointer even for zero bytes; asking
    // for one byte keeps an empty request from ending in bad_alloc.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    // This form of new must not return null, since callers do not check for it; failure has to be
    // reported by throwing.
    throw std::bad_alloc();
}
// Has to be replaced together with new: the memory came from malloc, so it must go back through
// free. Deleting a null pointer stays harmless because free ignores null.
void operator delete(void* p) noexcept { std::free(p); }
// Compilers may call this sized form instead of the plain one. free needs no size, so the argument
// is dropped and both forms release memory the same way.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace quorvane {
namespace {

// Reduces matches to their names so that a whole result can be compared in one expression. The
// returned views do not own the characters; callers here pass a temporary that lives until the end
// of the comparison.
std::vector<std::string_view> names(const PatternMatches& matches) {
    std::vector<std::string_view> out;
    // Keeps the order of the matches, which the tests rely on to check the reporting order as well
    // as the set of names.
    for (const PatternMatch& match : matches) out.push_back(match.name);
    return out;
}

// One command text and the full list of rule names it must give, in reporting order; an empty list
// means that nothing may fire.
struct Case {
    // A view carries its own length, so a text may contain a null byte. Such a text needs the sv
    // suffix, because a plain literal would be cut at the first null: "a\0b" would become "a".
    std::string_view text;
    std::vector<std::string_view> expected;
};

// Takes the matcher as a function pointer so that the injection and zsh tables share one loop. The
// trace added in each round names the text in any failure message.
void expect_matches(const std::vector<Case>& cases, PatternMatches (*match)(std::string_view)) {
    for (const Case& c : cases) {
        // Printing through a std::string shows control and non-ASCII bytes as escapes, and keeps
        // bytes after a null, so a failing text can be recognised in the output.
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        // Vector equality needs the same names, the same count and the same order, so an extra
        // rule fails the case just as a missing one does.
        EXPECT_EQ(names(match(c.text)), c.expected);
    }
}

// Each rule once firing and once narrowly missed; the expected list is the
// whole result, so a rule firing where it should not shows up too.
TEST(InjectionRules, EachRuleFiresAndNearMissesDoNot) {
    // Some rows fire two rules because one spelling contains another: "$((1+2))" also begins with
    // "$(", and "${IFS}" is also a parameter expansion. For pipe_to_shell, no space or one space
    // after the bar fires, while two spaces do not. A literal such as "\x85" "a" is split because
    // a hex escape takes in every hex digit after it, and "a" is one.
    expect_matches(
        {
            {"ls -la", {}},
            {"echo $(whoami)", {"command_substitution_dollar"}},
            {"echo $ (whoami)", {}},
            {"echo $((1+2))", {"command_substitution_dollar", "arithmetic_expansion"}},
            {"echo `id`", {"command_substitution_backtick"}},
            {"echo 'id'", {}},
            {"diff <(ls a) b", {"process_substitution_in"}},
            {"sort < (x)", {}},
            {"tee >(gzip)", {"process_substitution_out"}},
            {"echo > (x)", {}},
            {"echo ${HOME}", {"parameter_expansion"}},
            {"echo $HOME {x}", {}},
            {"echo ${IFS}x", {"parameter_expansion", "ifs_injection"}},
            {"cat$IFS/etc/passwd", {"ifs_injection"}},
            {"echo IFS=x", {}},
            {"ls\va", {"unicode_whitespace"}},
            {"ls\fa", {"unicode_whitespace"}},
            {"ls\xC2\x85" "a", {"unicode_whitespace"}},      // U+0085, not a control byte
            {"ls\xC2\xA0-la", {"unicode_whitespace"}},       // U+00A0
            {"ls\xE2\x80\x8A-la", {"unicode_whitespace"}},   // U+200A
            {"ls\xE2\x80\xA8-la", {"unicode_whitespace"}},   // U+2028
            {"ls\xE2\x80\xAF-la", {"unicode_whitespace"}},   // U+202F
            {"ls\xE3\x80\x80-la", {"unicode_whitespace"}},   // U+3000
            {"ls\xE2\x80\x8B-la", {}},                       // U+200B is not White_Space
            {"ls\t-l\n", {}},
            {"ls\x1B[31m", {"control_characters"}},
            {"ls\x7F", {"control_characters"}},
            {"ls\r", {"carriage_return"}},
            {"ls\\r", {}},
            {"echo $'\\x41'", {"ansi_c_quoting", "hex_escape_sequences"}},
            {"echo $\"msg\"", {"ansi_c_quoting"}},
            {"echo \"$x\"", {}},
            {"find . -exec rm {} \\;", {"escaped_semicolon"}},
            {"a; b", {}},
            {"echo a \\| b", {"escaped_pipe"}},
            {"echo a\\b", {}},
            {"echo \\& x", {"escaped_ampersand"}},
            {"echo & x", {}},
            {"echo {a,b}", {"brace_expansion"}},
            {"echo {a} {b,c}", {}},
            {"echo a,b}", {}},
            {"echo }{a,b", {}},
            {"cat /proc/1/environ", {"proc_environ_access"}},
            {"cat /proc/self/environ", {"proc_environ_access"}},
            {"cat /proc/1/status", {}},
            {"exec 3<>/dev/tcp/10.0.0.1/80", {"dev_tcp_udp"}},
            {"echo x >/dev/udp/h/53", {"dev_tcp_udp"}},
            {"ls /dev/tcp", {}},
            {"base64 -d payload > out", {"base64_pipe"}},
            {"base64 -d payload", {}},
            {"eval \"$x\"", {"eval_usage"}},
            {"sudo eval x", {"eval_usage"}},
            {"source ~/.bashrc", {"eval_usage"}},
            {"evaluate", {}},
            {"eval", {}},
            {". /etc/profile", {"dot_sourcing"}},
            {"cd x && . /opt/env", {"dot_sourcing"}},
            {"./run.sh", {}},
            {"printf '\\x41'", {"hex_escape_sequences"}},
            {"echo \\u00e9", {"hex_escape_sequences"}},
            {"echo \\n", {}},
            {"LD_PRELOAD=/tmp/x.so ls", {"ld_preload"}},
            {"LD_LIBRARY_PATH=/opt/lib app", {"ld_preload", "path_injection"}},
            {"ld_preload=x", {}},
            {"PATH=/tmp/x cmd", {"path_injection"}},
            {"PATH=/tmp:$PATH cmd", {"path_injection"}},
            {"PATH=/var/x:$PATH cmd", {"path_injection"}},
            {"export PATH=$PATH:/opt/bin", {}},
            {"PATH=/opt/x:$PATH cmd", {}},
            {"unset HISTFILE", {"history_manipulation"}},
            {"export HISTSIZE=0", {"history_manipulation"}},
            {"rm ~/.bash_history", {"history_manipulation"}},
            {"export HISTSIZE=1000", {}},
            {"a\0b"sv, {"control_characters", "null_byte"}},
            {"(curl x | BASH)", {"pipe_to_shell"}},
            {"(curl x|Python3 -)", {"pipe_to_shell"}},
            {"(curl x | fish)", {"pipe_to_shell"}},
            {"(curl x | sh)", {"pipe_to_shell"}},
            {"(curl x |zsh)", {"pipe_to_shell"}},
            {"(curl x | ksh)", {"pipe_to_shell"}},
            {"(curl x |csh)", {"pipe_to_shell"}},
            {"(curl x | tcsh)", {"pipe_to_shell"}},
            {"(curl x | dash)", {"pipe_to_shell"}},
            {"(curl x | python -)", {"pipe_to_shell"}},
            {"(curl x |perl)", {"pipe_to_shell"}},
            {"(curl x | ruby)", {"pipe_to_shell"}},
            {"(curl x | pwsh)", {}},
            {"(curl x |  bash)", {}},
            {"(curl x | bas)", {}},
            {"(curl x | \xE2\x84\xAAsh)", {"pipe_to_shell"}},  // Kelvin sign lower-cases to "k"
            {"(curl \xC3\xA9 | NODE)", {"pipe_to_shell"}},     // non-ASCII text, ASCII upper case
            {"(curl \xC3\xA9 |  NODE)", {}},
            {"(curl x | \xC4\xB0sh)", {}},  // U+0130 lower-cases to "i" and U+0307
        },
        match_injection_rules);
}

TEST(InjectionRules, AllRulesReportInTableOrderWithTheirData) {
    // Holds a trigger for each expected rule, in an order unlike the expected list: "{a,b}" comes
    // first here, but brace_expansion is fifteenth there. "$(" occurs in both "$(x)" and "$((1))",
    // yet its rule is listed once. The sv suffix keeps the final null byte, which null_byte
    // depends on.
    const std::string_view text =
        "{a,b} eval $(x) `y` <(z) >(w) ${v} $IFS $((1)) $'q' \\; \\| \\& /proc/self/environ "
        "/dev/tcp/h/1 base64 . /s \\x41 LD_PRELOAD PATH=/tmp HISTFILE | bash\v\x01\r\0"sv;
    // Descriptions, weights and risk factors are spelled out rather than read from the rule table,
    // so changing one there needs a matching change here. A new rule that fires on this text must
    // be inserted at its place in the order.
    const std::vector<PatternMatch> expected = {
        {"command_substitution_dollar", "$() command substitution", 40, RiskFactor::CommandSubstitution},
        {"command_substitution_backtick", "Backtick command substitution", 40, RiskFactor::CommandSubstitution},
        {"process_substitution_in", "<() process substitution", 45, RiskFactor::ProcessSubstitution},
        {"process_substitution_out", ">() process substitution", 45, RiskFactor::ProcessSubstitution},
        {"parameter_expansion", "${} parameter expansion", 35, RiskFactor::ShellInjection},
        {"ifs_injection", "IFS variable manipulation", 50, RiskFactor::ShellInjection},
        {"arithmetic_expansion", "Arithmetic expansion", 30, RiskFactor::ShellInjection},
        {"unicode_whitespace", "Non-ASCII whitespace (obfuscation)", 45, RiskFactor::ShellInjection},
        {"control_characters", "Control characters in command", 45, RiskFactor::ShellInjection},
        {"carriage_return", "Carriage return (misparsing risk)", 40, RiskFactor::ShellInjection},
        {"ansi_c_quoting", "ANSI-C quoting (can encode arbitrary bytes)", 35, RiskFactor::ObfuscatedCommand},
        {"escaped_semicolon", "Escaped semicolon", 25, RiskFactor::ShellInjection},
        {"escaped_pipe", "Escaped pipe", 25, RiskFactor::ShellInjection},
        {"escaped_ampersand", "Escaped ampersand", 25, RiskFactor::ShellInjection},
        {"brace_expansion", "Brace expansion", 20, RiskFactor::ShellInjection},
        {"proc_environ_access", "Process environment access", 50, RiskFactor::SecretsExposure},
        {"dev_tcp_udp", "Bash /dev/tcp or /dev/udp network access", 55, RiskFactor::NetworkExfiltration},
        {"base64_pipe", "Base64 encoding in pipeline (potential obfuscation)", 30, RiskFactor::ObfuscatedCommand},
        {"eval_usage", "eval/source command usage", 50, RiskFactor::CommandExecution},
        {"dot_sourcing", "Dot-sourcing a script (. /path)", 50, RiskFactor::CommandExecution},
        {"hex_escape_sequences", "Hex/unicode escape sequences (obfuscation)", 35, RiskFactor::ObfuscatedCommand},
        {"ld_preload", "LD_PRELOAD/LD_LIBRARY_PATH injection", 55, RiskFactor::PathInjection},
        {"path_injection", "PATH environment variable override", 50, RiskFactor::PathInjection},
        {"history_manipulation", "Shell history manipulation", 40, RiskFactor::ShellInjection},
        {"null_byte", "Null byte injection", 50, RiskFactor::ShellInjection},
        {"pipe_to_shell", "Output piped to shell or interpreter execution", 55, RiskFactor::PipeToExecution},
    };
    const PatternMatches matches = match_injection_rules(text);
    // Stops the test on a different count, because the loop below indexes both lists by the same i
    // and would otherwise read beyond the shorter one.
    ASSERT_EQ(matches.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(matches[i].name, expected[i].name);
        // The expected rule name is added to the message, since a bare description or number would
        // not tell which row differs.
        EXPECT_EQ(matches[i].description, expected[i].description) << expected[i].name;
        EXPECT_EQ(matches[i].weight, expected[i].weight) << expected[i].name;
        EXPECT_EQ(matches[i].risk_factor, expected[i].risk_factor) << expected[i].name;
    }
    // The highest single weight, not a sum: dev_tcp_udp, ld_preload and pipe_to_shell each carry
    // 55, and the other rows are at 50 or below.
    EXPECT_EQ(matches.max_weight(), 55);
}

// Zero stands for "nothing matched", so a caller can use the weight without first checking whether
// there are matches.
TEST(PatternMatches, MaxWeightIsTheHighestOrZero) {
    EXPECT_EQ(match_injection_rules("").max_weight(), 0);
    EXPECT_EQ(match_injection_rules("ls -la").max_weight(), 0);
    // One match, so the maximum is that rule's own weight.
    EXPECT_EQ(match_injection_rules("echo {a,b}").max_weight(), 20);
    // 30 (arithmetic) then 40 (dollar) then 20 (braces): order does not matter.
    EXPECT_EQ(match_injection_rules("echo {a,b} $((1))").max_weight(), 40);
    // Two rules fire here, zmodload with 55 and zsh_system_module with 60, and the later one sets
    // the maximum.
    EXPECT_EQ(match_zsh_rules("zmodload zsh/system").max_weight(), 60);
}

TEST(ZshRules, EachRuleFiresAndNearMissesDoNot) {
    // Strictness differs between the rules. "always" is found inside ".alwaysrc", but "noglobber"
    // is no noglob, and noglob needs a word after it. The equals rule needs a start of text or
    // white space before "=" and a letter right after it, so "x=ls", "echo x =1" and "a == b" all
    // give nothing.
    expect_matches(
        {
            {"ls -la", {}},
            {"zmodload zsh/system", {"zmodload", "zsh_system_module"}},
            {"zmod load", {}},
            {"zpty -b x cmd", {"zsh_zpty_module"}},
            {"zpt y", {}},
            {"zmodload zsh/net/tcp", {"zmodload", "zsh_net_tcp"}},
            {"ztcp host 80", {"zsh_net_tcp"}},
            {"zsocket /tmp/s", {"zsh_net_socket"}},
            {"echo zsh/net/socket", {"zsh_net_socket"}},
            {"readarray mapfile", {"zsh_mapfile"}},
            {"zf_chgrp g x", {"zsh_files_module"}},
            {"echo zsh/files", {"zsh_files_module"}},
            {"zf_cp x y", {}},
            {"emulate sh -c 'id'", {"emulate_eval"}},
            {"emulate sh", {}},
            {"sysopen -r -u 3 f", {"sysopen"}},
            {"sysseek 0", {"sysread_syswrite"}},
            {"sys read", {}},
            {"ls *(e:'rm x':)", {"glob_qualifier_exec"}},
            {"ls *(+fn)", {"glob_qualifier_exec"}},
            {"ls *(.)", {}},
            {"echo =python", {"equals_expansion"}},
            {"=ls", {"equals_expansion"}},
            {"echo\t=ls", {"equals_expansion"}},
            {"echo\xC2\xA0=ls", {"equals_expansion"}},          // U+00A0 separates words
            {"echo\xE2\x80\xA8=ls", {"equals_expansion"}},      // so does U+2028
            {"echo\xE3\x80\x80=ls", {"equals_expansion"}},      // and U+3000
            {"echo =\xC3\xA9t\xC3\xA9", {"equals_expansion"}},  // U+00E9 is alphabetic
            {"echo =\xE2\x82\xAC", {}},                         // U+20AC is not
            {"echo\xE2\x80\x8B=ls", {}},                        // U+200B does not separate words
            {"test a == b", {}},
            {"echo x =1", {}},
            {"echo =", {}},
            {"x=ls", {}},
            {"cat ~/.alwaysrc", {"always_block"}},
            {"alway", {}},
            {"noglob rm *", {"precommand_noglob"}},
            {"sudo noglob rm *", {"precommand_noglob"}},
            {"noglobber", {}},
            {"noglob", {}},
            {"autoload -Uz compinit", {"zsh_autoload"}},
            {"autoload compinit", {}},
        },
        match_zsh_rules);
}

TEST(ZshRules, AllRulesReportInTableOrderWithTheirData) {
    // "noglob" is followed by another word on purpose, since alone it matches nothing in the cases
    // above; likewise "emulate" and "autoload" are given the -c and -U that their rules need.
    const std::string_view text =
        "zmodload zsh/system zsh/zpty zsh/net/tcp zsh/net/socket zsh/mapfile zsh/files emulate -c "
        "sysopen sysread *(e:x:) =ls always noglob autoload -U";
    // In reporting order, with the data written out as literals; here too a change to the rule
    // table has to be repeated.
    const std::vector<PatternMatch> expected = {
        {"zmodload", "Loading zsh modules (can enable dangerous builtins)", 55, RiskFactor::ZshModuleLoading},
        {"zsh_system_module", "zsh/system module (sysopen, sysread, syswrite)", 60, RiskFactor::ZshModuleLoading},
        {"zsh_zpty_module", "zsh/zpty module (pseudo-terminal execution)", 55, RiskFactor::ZshModuleLoading},
        {"zsh_net_tcp", "zsh TCP networking module", 55, RiskFactor::ZshModuleLoading},
        {"zsh_net_socket", "zsh socket networking module", 55, RiskFactor::ZshModuleLoading},
        {"zsh_mapfile", "zsh/mapfile (invisible file I/O via array)", 45, RiskFactor::ZshModuleLoading},
        {"zsh_files_module", "zsh/files builtins (file operations bypassing PATH)", 45, RiskFactor::ZshModuleLoading},
        {"emulate_eval", "emulate -c (eval equivalent in zsh)", 50, RiskFactor::CommandExecution},
        {"sysopen", "sysopen (direct file descriptor access)", 50, RiskFactor::ZshModuleLoading},
        {"sysread_syswrite", "sysread/syswrite/sysseek (raw I/O)", 50, RiskFactor::ZshModuleLoading},
        {"glob_qualifier_exec", "Zsh glob qualifier with code execution", 55, RiskFactor::ZshGlobExecution},
        {"equals_expansion", "Zsh equals expansion (=cmd \xE2\x86\x92 /path/to/cmd)", 40, RiskFactor::ZshGlobExecution},
        {"always_block", "Zsh always block (try/always construct)", 30, RiskFactor::ShellInjection},
        {"precommand_noglob", "Zsh noglob precommand modifier", 20, RiskFactor::ShellInjection},
        {"zsh_autoload", "Zsh autoload -U (loading functions)", 25, RiskFactor::ZshModuleLoading},
    };
    const PatternMatches matches = match_zsh_rules(text);
    // Guards the indexing below, which takes both lists to be of equal length.
    ASSERT_EQ(matches.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(matches[i].name, expected[i].name);
        EXPECT_EQ(matches[i].description, expected[i].description) << expected[i].name;
        EXPECT_EQ(matches[i].weight, expected[i].weight) << expected[i].name;
        EXPECT_EQ(matches[i].risk_factor, expected[i].risk_factor) << expected[i].name;
    }
    // Comes from zsh_system_module alone; the next highest weight in the list is 55.
    EXPECT_EQ(matches.max_weight(), 60);
}

// A copy of `text` in a heap block of exactly its size, so that a read past
// the end is caught by the address sanitizer.
class ExactBuffer {
public:
    // The block gets no terminating null, so there is no spare byte after the text to hide an
    // overread. An empty text gives a zero-length array, for which reading even the first byte is
    // out of bounds.
    explicit ExactBuffer(std::string_view text)
        : data_(std::make_unique<char[]>(text.size())), size_(text.size()) {
        // An empty view may hold a null data pointer, and memcpy requires valid pointers even when
        // it copies zero bytes.
        if (size_ != 0) std::memcpy(data_.get(), text.data(), size_);
    }
    // Points into the buffer without owning it, so the ExactBuffer must outlive each view taken
    // from it.
    std::string_view view() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<char[]> data_;
    // Kept separately because a unique_ptr to an array does not know its length, and there is no
    // terminator to find it by.
    std::size_t size_;
};

TEST(PatternRules, IllFormedUtf8IsNeitherWhitespaceNorLetterAndIsNotReadPast) {
    // Each text ends in the middle of, or consists of, an ill-formed or
    // odd sequence; none is White_Space or alphabetic.
    const std::string_view texts[] = {
        "",
        "\xFF",
        "a\xC2",                  // lead byte of U+00A0 at the end
        "a\xE2\x80",              // two bytes of U+2000 at the end
        "a\xE3\x80",              // two bytes of U+3000 at the end
        "\xC0\xA0",               // overlong U+0020
        "\xE0\x82\xA0",           // overlong U+00A0
        "\xED\xA0\x80",           // a surrogate code point
        "\xF4\x90\x80\x80",       // beyond U+10FFFF
        "\x80\x80\x80\x80\x80",   // stray continuation bytes
        "echo =\xC3",             // truncated letter after "="
        "echo =\xED\xA0\x80",     // surrogate after "="
        "echo =\xED\xC3\xA9",    // invalid byte right after "="
        "\xFF=ls",                // an invalid byte does not separate words
        "| \xE2\x84",             // truncated Kelvin sign
    };
    for (std::string_view text : texts) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        // The literal itself would be a poor input: its terminating null sits just behind the
        // text, so reading one byte too far would go unnoticed.
        const ExactBuffer buffer(text);
        EXPECT_EQ(names(match_injection_rules(buffer.view())), std::vector<std::string_view>{});
        // The texts with "=" are aimed at this matcher: equals_expansion needs white space before
        // the sign or a letter after it, and a broken sequence must count as neither.
        EXPECT_EQ(names(match_zsh_rules(buffer.view())), std::vector<std::string_view>{});
    }
    // Ill-formed bytes next to the interpreter spelling do not hide it.
    for (std::string_view text : {"\xFF| BASH"sv, "\xED\xA0\x80|Sh"sv, "x |\xC3\xA9| Perl\xC3"sv}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        const ExactBuffer buffer(text);
        // Exactly one match is expected. In the last text the first bar is followed by a non-ASCII
        // letter and the second by "Perl", so the search has to go on after a bar that leads
        // nowhere.
        EXPECT_EQ(names(match_injection_rules(buffer.view())), std::vector<std::string_view>{"pipe_to_shell"});
    }
}

TEST(TextScan, LowerCasingIsFullUnicodeAndTheSameWhenCutIntoPieces) {
    // Kelvin sign, dotted capital I (two code points in lower case) and an
    // ill-formed byte, which passes through unchanged.
    const std::string_view text = "AB\xE2\x84\xAA\xC4\xB0" "C\xFF\xE2\x84\xAA" "D";
    const std::string_view expected = "abki\xCC\x87" "c\xFFkd";
    // Counted in bytes, 1 << 26 takes the text whole, 4 falls inside the first Kelvin sign, 6
    // between the two bytes of the dotted I, and 5, 7 and 9 on character boundaries. The result
    // must not depend on where the cut falls.
    for (std::size_t piece : {std::size_t{1} << 26, std::size_t{4}, std::size_t{5}, std::size_t{6},
                              std::size_t{7}, std::size_t{9}}) {
        // Old content shows that the call replaces the output string instead of appending to it.
        std::string lowered = "stale";
        text_scan::to_lower(text, lowered, piece);
        EXPECT_EQ(lowered, expected) << "piece " << piece;
    }
}

TEST(PatternRules, MatchingAllocatesNothing) {
    // Built before counting starts, because the string itself needs the heap. Its length would
    // expose a matcher that copies the text into a buffer that grows with the input.
    const std::string long_text = std::string(4096, 'x') + " | PYTHON3 =ls {a,b}";
    const std::string_view texts[] = {
        "", "ls -la", "(curl x | BASH)", "echo =python", "zmodload zsh/system; noglob rm *",
        "{a,b} eval $(x) `y` <(z) ${v} $IFS \\; PATH=/tmp HISTFILE | bash\v\x01\r\0"sv, long_text,
        // Non-ASCII text: the interpreter names are compared in lower case.
        "(curl \xC3\xA9 | NODE)", "(curl x | \xE2\x84\xAAsh)", "(curl x | \xC4\xB0sh)", "x |\xC3\xA9| Perl\xC3",
        "caf\xC3\xA9 \xE2\x80\x83 | \xCE\xA3\xCE\xA3",
    };
    // Collects the result sizes so that the matching calls have a use and cannot be dropped as
    // dead code.
    std::size_t hits = 0;
    g_counting = true;
    g_allocations = 0;
    // The loop holds no trace and no expectation, since those may allocate and would spoil the
    // count.
    for (std::string_view text : texts) {
        // The returned match lists are part of the measurement, so they too must manage without
        // the heap.
        hits += match_injection_rules(text).size() + match_zsh_rules(text).size();
    }
    // Saved before the counter is reused below.
    const std::size_t matching_allocations = g_allocations;
    // The counter is live.
    g_allocations = 0;
    // A hundred characters are too many for the in-place storage of the common string
    // implementations, so this must reach operator new. Without this check, a zero above could
    // just mean that the replacement is not in use.
    const std::string allocated(100, 'x');
    const std::size_t live_allocations = g_allocations;
    // Switched off before the expectations run, as gtest may allocate while evaluating or
    // reporting them.
    g_counting = false;
    EXPECT_EQ(matching_allocations, 0u);
    // At least one rather than exactly one, since a library may allocate more than once for a
    // single string.
    EXPECT_GE(live_allocations, 1u);
    // Holds in any case, because the string alone adds 100; its purpose is to use both values
    // after the measurement.
    EXPECT_GT(hits + allocated.size(), 0u);
}

}  // namespace
}  // namespace quorvane
