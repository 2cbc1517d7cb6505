// Marker scripts: shell scripts made only of harmless marker commands
// (`echo M17`, `printf 'M%s\n' 18`) and do-nothing commands placed in the
// constructs of marker_constructs.hpp, run under bash and analysed, to check
// that every command bash runs is seen by the analysis: as a sub-command, or
// in nested code that the decision layer analyses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Where the generator's choices come from: a seeded generator, or the
// fuzzer's bytes.
class Choices {
public:
    virtual ~Choices() = default;
    // A number below n (n > 0).
    virtual std::size_t pick(std::size_t n) = 0;
};

class SeededChoices final : public Choices {
public:
    explicit SeededChoices(std::uint64_t seed) : state_(seed) {}
    std::size_t pick(std::size_t n) override;

private:
    std::uint64_t state_;
};

// Reads one byte per choice; 0 once the bytes are used up.
class ByteChoices final : public Choices {
public:
    ByteChoices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::size_t pick(std::size_t n) override;

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct MarkerScript {
    std::string text;
    std::vector<std::string_view> constructs;  // the names of the constructs used, in order of use
    std::set<int> data;  // markers written where bash reads them as data only (heredoc bodies, quoted strings)
};

// A script of one to four statements, nested at most `depth` levels.
MarkerScript generate_marker_script(Choices& choices, unsigned depth = 3);

// What bash did with one script.
struct BashRun {
    std::set<int> markers;  // the markers that ran
    bool timed_out = false;
};

// Runs each script as `env -i bash --norc --noprofile -x FILE` in a
// temporary directory, stdin from /dev/null, at most `parallel` at a time,
// each stopped (with what it started) after `timeout_ms`. The markers that
// ran are read from the trace bash writes.
std::vector<BashRun> run_in_bash(const std::vector<std::string>& scripts, unsigned parallel = 2,
                                 int timeout_ms = 3000);

// The markers the analysis holds: those of the parse's commands, of the
// commands wrapped by a wrapper command, and, recursively, of the nested code
// the decision layer analyses.
std::set<int> analysed_markers(std::string_view script);

// True when the parse of the script holds errors: the decision layer never
// allows it, so a marker it misses is no breach (reported, not failed).
bool parse_has_errors(std::string_view script);

struct Comparison {
    std::set<int> missing;  // bash ran them, the analysis does not hold them
    std::set<int> extra;    // the analysis holds them, bash did not run them
};

Comparison compare_markers(const std::set<int>& ran, const std::set<int>& analysed);

// The script as a C++ string literal, for a row of the test.
std::string as_cpp_literal(std::string_view script);

}  // namespace fuzz
