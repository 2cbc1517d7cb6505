// Streaming JSON writer for analyses: one string, appended in key order.
#include "quorvane/json.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "text/utf8.hpp"

namespace quorvane {
namespace {

// Whether any of the eight bytes of `word` needs more than copying: a control
// byte, a quote, a backslash, or a byte outside ASCII. Each test below is
// exact about whether such a byte exists.
constexpr bool word_needs_care(std::uint64_t word) noexcept {
    // Multiplying kOnes by a byte value repeats that byte in all eight places, so one operation
    // tests the whole word.
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHighs = 0x8080808080808080;
    // Subtracting 1 from a zero byte borrows and sets its high bit, and ~v drops bytes that had
    // the bit before. A borrow may also mark the byte above a real zero, but the answer for the
    // whole word stays right.
    const auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    // The same trick with 0x20: 0x1F wraps to 0xFF and is marked, while a space becomes 0x00 and
    // is not.
    const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
    // XOR turns each byte equal to the quote or backslash into zero, which reduces the search to
    // has_zero_byte.
    return ((word & kHighs) | below_space | has_zero_byte(word ^ (kOnes * '"')) |
            has_zero_byte(word ^ (kOnes * '\\'))) != 0;
}

// Writes into `out` through a cursor: the text is sized ahead (an estimate,
// grown when it falls short) and cut to what was written by finish(), so that
// a literal costs a fixed-size copy rather than a call into std::string.
class Writer {
public:
    // Writing starts after whatever the string already holds, so the writer appends. The space
    // from there to end_ is filler until it is written over, and finish() has to cut off the rest.
    Writer(std::string& out, std::size_t estimate) : out_(out) {
        const std::size_t used = out_.size();
        out_.resize(used + estimate);
        cursor_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }
    // A copy would keep a second cursor into the same string, and growth through one would leave
    // the other pointing at freed memory.
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Cuts the text to what was written; nothing may be written after it.
    void finish() { out_.resize(static_cast<std::size_t>(cursor_ - out_.data())); }

    // N counts the terminating NUL, so "null" arrives with N = 5 and four bytes are copied. An
    // array without a NUL would lose its last character here and has to go through bytes().
    template <std::size_t N>
    void raw(const char (&literal)[N]) {  // a literal without its terminating NUL
        bytes(literal, N - 1);
    }
    void raw(char c) {
        room(1);
        *cursor_++ = c;
    }
    // The data must not lie inside the output string, because room() may move that buffer before
    // the copy.
    void bytes(const char* data, std::size_t size) {
        room(size);
        std::memcpy(cursor_, data, size);
        cursor_ += size;
    }
    void string(std::string_view text);
    void integer(long value) {
        // The longest 64-bit value, -9223372036854775808, has 20 characters, so 24 bytes suffice
        // and the error result of to_chars needs no check.
        room(24);
        cursor_ = std::to_chars(cursor_, cursor_ + 24, value).ptr;
    }
    template <typename Enum>
    void name(Enum value) {
        // Spellings are short plain ASCII: quoted as they are.
        const std::string_view spelling = to_string(value);
        // One check covers the spelling and both quotes, so the writes that follow need none of
        // their own.
        room(spelling.size() + 2);
        *cursor_++ = '"';
        std::memcpy(cursor_, spelling.data(), spelling.size());
        cursor_ += spelling.size();
        *cursor_++ = '"';
    }
    // An absent value becomes null, which a reader can tell from an empty string, written as two
    // quotes.
    void optional_string(const std::optional<std::string>& text) {
        if (text) string(*text);
        else raw("null");
    }
    // The callback must write exactly one JSON value per item; the commas come from here. An empty
    // list gives [].
    template <typename List, typename Each>
    void array(const List& items, Each each) {
        raw('[');
        bool first = true;
        for (const auto& item : items) {
            if (!first) raw(',');
            first = false;
            each(item);
        }
        raw(']');
    }

private:
    // Checked before every write: kept inline, the rare growth out of line.
    [[gnu::always_inline]] void room(std::size_t size) {
        if (static_cast<std::size_t>(end_ - cursor_) < size) [[unlikely]] grow(size);
    }
    // Doubling keeps the number of reallocations low, and the other bound serves a single large
    // piece. With 100 bytes, 95 of them used and 10 needed, the new size is max(200, 105) = 200.
    // The used count must be taken before the resize, which can move the buffer and invalidate
    // both pointers.
    [[gnu::noinline]] void grow(std::size_t size) {
        const auto used = static_cast<std::size_t>(cursor_ - out_.data());
        out_.resize(std::max(out_.size() * 2, used + size));
        cursor_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }

    // Held by reference: the string must outlive the writer, and no one else may change it before
    // finish().
    std::string& out_;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
};

// Text that needs no change is not copied byte by byte: plain_start marks where the pending run
// begins, and flush copies the run when an escape, a bad byte or the end interrupts it. After each
// interruption plain_start moves past the byte that was handled.
void Writer::string(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    raw('"');
    std::size_t plain_start = 0;
    auto flush = [&](std::size_t upto) { bytes(text.data() + plain_start, upto - plain_start); };
    for (std::size_t i = 0; i < text.size();) {
        // Plain ASCII passes eight bytes at a time.
        while (text.size() - i >= 8) {
            std::uint64_t word;
            // Copying the bytes into a variable avoids an unaligned read through a cast pointer.
            std::memcpy(&word, text.data() + i, sizeof word);
            // The index stays at the start of this word, and the code below steps through it one
            // byte at a time until the fast path can resume.
            if (word_needs_care(word)) break;
            i += 8;
        }
        // A text whose plain tail ends exactly on a word boundary leaves nothing to read, and
        // text[i] would be past the end.
        if (i == text.size()) break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0x80) {
            if (const text::Decoded d = text::decode_multibyte(text, i); d.well_formed()) {
                i += d.length;
                continue;
            }
            // Not UTF-8: JSON text cannot carry the byte, so it becomes U+FFFD.
            flush(i);
            raw("\xEF\xBF\xBD");
            // One byte is skipped for each replacement, so two stray bytes in a row give two
            // U+FFFD characters.
            plain_start = ++i;
            continue;
        }
        flush(i);
        switch (c) {
            case '"': raw("\\\""); break;
            case '\\': raw("\\\\"); break;
            case '\b': raw("\\b"); break;
            case '\t': raw("\\t"); break;
            case '\n': raw("\\n"); break;
            case '\f': raw("\\f"); break;
            case '\r': raw("\\r"); break;
            default: {
                const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                bytes(escape, sizeof escape);
            }
        }
        plain_start = ++i;
    }
    // Copies the last run, which is the whole text when nothing needed an escape.
    flush(text.size());
    raw('"');
}

void write_target(Writer& w, const TargetPath& target) {
    w.raw("{\"path\":");
    w.optional_string(target.path);
    w.raw(",\"scope\":");
    w.name(target.scope);
    w.raw(",\"sensitivity\":");
    w.name(target.sensitivity);
    w.raw('}');
}

void write_flag(Writer& w, const FlagMatch& flag) {
    w.raw("{\"flag\":");
    w.string(flag.flag);
    w.raw(",\"modifier\":");
    w.integer(flag.modifier);
    w.raw(",\"risk_factor\":");
    w.name(flag.risk_factor);
    w.raw(",\"description\":");
    w.string(flag.description);
    w.raw('}');
}

void write_sub_command(Writer& w, const SubCommandResult& sub) {
    w.raw("{\"command\":");
    w.string(sub.command);
    w.raw(",\"executable\":");
    w.optional_string(sub.executable);
    w.raw(",\"intent\":");
    w.array(sub.intent, [&](Intent i) { w.name(i); });
    w.raw(",\"targets\":");
    w.array(sub.targets, [&](const TargetPath& t) { write_target(w, t); });
    w.raw(",\"flags\":");
    w.array(sub.flags, [&](const FlagMatch& f) { write_flag(w, f); });
    w.raw(",\"score\":");
    w.integer(sub.score);
    w.raw(",\"risk_factors\":");
    w.array(sub.risk_factors, [&](RiskFactor f) { w.name(f); });
    w.raw(",\"reversibility\":");
    w.name(sub.reversibility);
    w.raw(",\"capabilities\":");
    w.array(sub.capabilities, [&](Capability c) { w.name(c); });
    w.raw('}');
}

// Only a sensitive file carries a path. The caller has already written the key, so each type needs
// a case that writes a value; a type without one would leave the JSON broken.
void write_source(Writer& w, const TaintSource& source) {
    switch (source.type) {
        case TaintSourceType::SensitiveFile:
            w.raw("{\"type\":\"sensitive_file\",\"path\":");
            w.string(source.path);
            w.raw('}');
            return;
        case TaintSourceType::EnvironmentVar: w.raw("{\"type\":\"environment_var\"}"); return;
        case TaintSourceType::CommandOutput: w.raw("{\"type\":\"command_output\"}"); return;
        case TaintSourceType::Stdin: w.raw("{\"type\":\"stdin\"}"); return;
    }
}

void write_sink(Writer& w, const TaintSink& sink) {
    switch (sink.type) {
        case TaintSinkType::NetworkSend: w.raw("{\"type\":\"network_send\"}"); return;
        case TaintSinkType::FileWrite:
            w.raw("{\"type\":\"file_write\",\"path\":");
            w.string(sink.path);
            w.raw('}');
            return;
        case TaintSinkType::Execution: w.raw("{\"type\":\"execution\"}"); return;
        case TaintSinkType::Display: w.raw("{\"type\":\"display\"}"); return;
    }
}

// The shape varies: encoding is an object that carries its method, the other kinds are plain
// strings, so a reader must accept both.
void write_propagator(Writer& w, const Propagator& propagator) {
    switch (propagator.type) {
        case PropagatorType::Passthrough: w.raw("\"passthrough\""); return;
        case PropagatorType::Encoding:
            w.raw("{\"encoding\":{\"method\":");
            w.string(propagator.method);
            w.raw("}}");
            return;
        case PropagatorType::Filtering: w.raw("\"filtering\""); return;
        case PropagatorType::Aggregation: w.raw("\"aggregation\""); return;
    }
}

void write_flow(Writer& w, const TaintFlow& flow) {
    w.raw("{\"source\":");
    write_source(w, flow.source);
    w.raw(",\"propagators\":");
    w.array(flow.propagators, [&](const Propagator& p) { write_propagator(w, p); });
    w.raw(",\"sink\":");
    write_sink(w, flow.sink);
    w.raw(",\"escalation\":");
    w.integer(flow.escalation);
    w.raw(",\"escalation_reason\":");
    w.string(flow.escalation_reason);
    w.raw('}');
}

// The key is present even without a pipeline, with null as its value, so the set of keys stays the
// same.
void write_pipeline(Writer& w, const std::optional<PipelineFlow>& flow) {
    if (!flow) {
        w.raw("null");
        return;
    }
    w.raw("{\"flow_type\":");
    w.name(flow->flow_type);
    w.raw(",\"taint_flows\":");
    w.array(flow->taint_flows, [&](const TaintFlow& f) { write_flow(w, f); });
    w.raw(",\"composite_score\":");
    w.integer(flow->composite_score);
    w.raw('}');
}

void write_mapping(Writer& w, const MitreMapping& mapping) {
    w.raw("{\"technique_id\":");
    w.string(mapping.technique_id);
    w.raw(",\"technique_name\":");
    w.string(mapping.technique_name);
    w.raw(",\"tactic\":");
    w.string(mapping.tactic);
    w.raw('}');
}

void write_result(Writer& w, const AnalysisResult& r) {
    w.raw("{\"command\":");
    w.string(r.command);
    w.raw(",\"score\":");
    w.integer(r.score);
    w.raw(",\"level\":");
    w.name(r.level);
    w.raw(",\"quick_decision\":");
    w.name(r.quick_decision);
    w.raw(",\"reason\":");
    w.string(r.reason);
    w.raw(",\"risk_factors\":");
    w.array(r.risk_factors, [&](RiskFactor f) { w.name(f); });
    w.raw(",\"sub_commands\":");
    w.array(r.sub_commands, [&](const SubCommandResult& s) { write_sub_command(w, s); });
    w.raw(",\"pipeline_flow\":");
    write_pipeline(w, r.pipeline_flow);
    w.raw(",\"mitre_mappings\":");
    w.array(r.mitre_mappings, [&](const MitreMapping& m) { write_mapping(w, m); });
    w.raw(",\"parse_confidence\":");
    w.name(r.parse_confidence);
    w.raw('}');
}

// A rough size so that one allocation usually holds the whole text.
std::size_t estimated_size(const AnalysisResult& r) {
    // A flow takes about 150 bytes; a long pipeline can hold very many.
    const std::size_t flows = r.pipeline_flow ? r.pipeline_flow->taint_flows.size() : 0;
    // The command counts twice because its text appears whole and again in the sub-commands. A
    // 10-byte command with a 20-byte reason, one sub-command and no flows gives 320 + 20 + 20 +
    // 360 = 720 bytes. Falling short costs a reallocation, not correctness.
    return 320 + 2 * r.command.size() + r.reason.size() + 360 * r.sub_commands.size() + 192 * flows;
}

}  // namespace

// The two extra bytes are the quotes, so text without escapes fits exactly. The text must not be a
// view into out, which is resized before the text is read.
void append_json_string(std::string& out, std::string_view text) {
    Writer w(out, text.size() + 2);
    w.string(text);
    w.finish();
}

std::string result_to_json(const AnalysisResult& result) {
    std::string out;
    Writer w(out, estimated_size(result));
    write_result(w, result);
    // Without this cut the returned string would end in unused filler.
    w.finish();
    return out;
}

std::string results_to_json(std::span<const AnalysisResult> results) {
    std::string out;
    // Starts with the two brackets; the commas are left to the slack in the estimates or to
    // growth. An empty span gives [].
    std::size_t size = 2;
    for (const auto& r : results) size += estimated_size(r);
    Writer w(out, size);
    w.array(results, [&](const AnalysisResult& r) { write_result(w, r); });
    w.finish();
    return out;
}

}  // namespace quorvane
