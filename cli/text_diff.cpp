// A unified diff of two small texts, by the longest common subsequence of
// their lines.
#include <algorithm>
#include <string>
#include <vector>

#include "cli.hpp"

namespace quorvane::cli {
namespace {

// Each line keeps its line feed, so "a" and "a\n" compare as different and a change in the final
// line feed shows up in the diff. The views point into `text`, which must outlive them.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

// The values are the prefix characters of the diff, written out by a plain cast.
enum class Op : char { Same = ' ', Removed = '-', Added = '+' };
struct Step {
    Op op;
    std::size_t old_line;  // 0-based index in the old lines (the next one for Added)
    std::size_t new_line;
};

// Every line, kept or changed, in order.
std::vector<Step> line_steps(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    std::vector<Step> steps;
    // Beyond this the texts are shown as wholly replaced.
    constexpr std::size_t kMaxCells = std::size_t{1} << 22;
    // Bounds the table's memory and time, which grow with the product of the line counts: 2048 by
    // 2048 lines still fits, one line more does not.
    if (n * m > kMaxCells) {
        for (std::size_t i = 0; i < n; ++i) steps.push_back({Op::Removed, i, 0});
        for (std::size_t j = 0; j < m; ++j) steps.push_back({Op::Added, n, j});
        return steps;
    }
    // at(i, j) is the length of the longest common subsequence of a[i..] and b[j..]. The extra row
    // and column stay 0 and stand for an exhausted side.
    std::vector<std::uint32_t> common((n + 1) * (m + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return common[i * (m + 1) + j]; };
    // Runs backwards because each cell needs its neighbours at i + 1 and j + 1.
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            at(i, j) = a[i] == b[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[i] == b[j]) {
            steps.push_back({Op::Same, i++, j++});
        } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
            steps.push_back({Op::Removed, i++, j});
        } else {
            steps.push_back({Op::Added, i, j++});
        }
    }
    return steps;
}

// The marker supplies the missing line feed, so whatever is appended next starts on its own line.
void append_line(std::string& out, char prefix, std::string_view line) {
    out.push_back(prefix);
    out.append(line);
    if (line.empty() || line.back() != '\n') out.append("\n\\ No newline at end of file\n");
}

}  // namespace

// Equal texts give an empty string without file headers. For "a\nb\n" against "a\nc\n" the steps
// are same, removed, added, which make one hunk headed "@@ -1,2 +1,2 @@".
std::string unified_diff(std::string_view old_text, std::string_view new_text, std::string_view old_label,
                         std::string_view new_label) {
    const auto a = split_lines(old_text);
    const auto b = split_lines(new_text);
    const auto steps = line_steps(a, b);
    constexpr std::size_t kContext = 3;
    std::string out;
    std::size_t k = 0;
    while (k < steps.size()) {
        if (steps[k].op == Op::Same) {
            ++k;
            continue;
        }
        // A hunk: from kContext lines before this change to kContext lines
        // after the last change that is at most 2 * kContext lines further.
        const std::size_t start = k >= kContext ? k - kContext : 0;
        std::size_t end = k;
        std::size_t same_run = 0;
        for (std::size_t s = k; s < steps.size(); ++s) {
            if (steps[s].op == Op::Same) {
                // Six unchanged lines between two changes keep them in one hunk; a seventh splits
                // them. Three lines of context on each side then never overlap, so no line is
                // printed twice.
                if (++same_run > 2 * kContext) break;
            } else {
                same_run = 0;
                end = s;
            }
        }
        const std::size_t stop = std::min(steps.size(), end + 1 + kContext);
        std::size_t old_count = 0;
        std::size_t new_count = 0;
        for (std::size_t s = start; s < stop; ++s) {
            if (steps[s].op != Op::Added) ++old_count;
            if (steps[s].op != Op::Removed) ++new_count;
        }
        // Line numbers count from 1, but a side with no lines names the line before the hunk,
        // which equals the 0-based index. Filling an empty text with one line gives "-0,0 +1,1".
        const std::size_t old_start = old_count == 0 ? steps[start].old_line : steps[start].old_line + 1;
        const std::size_t new_start = new_count == 0 ? steps[start].new_line : steps[start].new_line + 1;
        // `out` is empty only before the first hunk, so the file labels are written once.
        if (out.empty()) {
            out.append("--- ").append(old_label).append("\n+++ ").append(new_label).append("\n");
        }
        out.append("@@ -" + std::to_string(old_start) + "," + std::to_string(old_count) + " +" +
                   std::to_string(new_start) + "," + std::to_string(new_count) + " @@\n");
        for (std::size_t s = start; s < stop; ++s) {
            const Step& step = steps[s];
            append_line(out, static_cast<char>(step.op), step.op == Op::Added ? b[step.new_line] : a[step.old_line]);
        }
        // Everything before `stop` has been printed; the search for the next change resumes after
        // it.
        k = stop;
    }
    return out;
}

}  // namespace quorvane::cli
