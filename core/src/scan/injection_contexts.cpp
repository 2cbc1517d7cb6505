// Contexts of a GitHub Actions expression whose values an outsider writes:
// whoever opens an issue or a pull request (from a fork, whose description
// and homepage are theirs too), edits one (the old text under changes),
// comments, reviews, names a branch, writes a commit message and its author
// and committer, or fills in the inputs of a run. One row per context, in
// alphabetical order, from the event payloads of the GitHub webhook
// documentation; "*" stands for any one segment (an array index or a key).
// An expression reads such a context when it names the context or a part of
// it, the whole object above it (toJSON of github.event.issue, say), or an
// object filter over it (github.event.*.body).
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "mapped_text.hpp"

namespace quorvane::scan {
namespace {

constexpr std::array<std::string_view, 39> kOutsiderContexts = {
    "github.event.changes.*.from",
    "github.event.comment.body",
    "github.event.commits.*.author.email",
    "github.event.commits.*.author.name",
    "github.event.commits.*.committer.email",
    "github.event.commits.*.committer.name",
    "github.event.commits.*.message",
    "github.event.discussion.body",
    "github.event.discussion.title",
    "github.event.head_commit.author.email",
    "github.event.head_commit.author.name",
    "github.event.head_commit.committer.email",
    "github.event.head_commit.committer.name",
    "github.event.head_commit.message",
    "github.event.inputs.*",
    "github.event.issue.body",
    "github.event.issue.title",
    "github.event.pages.*.page_name",
    "github.event.pull_request.body",
    "github.event.pull_request.head.label",
    "github.event.pull_request.head.ref",
    "github.event.pull_request.head.repo.default_branch",
    "github.event.pull_request.head.repo.description",
    "github.event.pull_request.head.repo.homepage",
    "github.event.pull_request.title",
    "github.event.review.body",
    "github.event.review_comment.body",
    "github.event.workflow_run.display_title",
    "github.event.workflow_run.head_branch",
    "github.event.workflow_run.head_commit.author.email",
    "github.event.workflow_run.head_commit.author.name",
    "github.event.workflow_run.head_commit.committer.email",
    "github.event.workflow_run.head_commit.committer.name",
    "github.event.workflow_run.head_commit.message",
    "github.event.workflow_run.head_repository.description",
    "github.event.workflow_run.head_repository.homepage",
    "github.event.workflow_run.pull_requests.*.head.ref",
    "github.head_ref",
    "inputs.*",
};

std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = path.find('.', start);
        out.push_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

// Whether the reference (segments) reads the context of the row.
bool reads(const std::vector<std::string_view>& reference, std::string_view row) {
    const std::vector<std::string_view> pattern = segments(row);
    const std::size_t n = std::min(reference.size(), pattern.size());
    for (std::size_t i = 0; i < n; ++i)
        if (pattern[i] != "*" && reference[i] != "*" && pattern[i] != reference[i]) return false;
    return true;  // the context or below it, or an object that holds it
}

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

}  // namespace

std::string outsider_context_of(std::string_view expression) {
    // Each property path of the expression, lower-cased (contexts are read
    // without regard to case), indexes written as "*" or as the key.
    std::size_t i = 0;
    while (i < expression.size()) {
        const char c = expression[i];
        if (c == '\'') {  // a string literal
            const std::size_t close = expression.find('\'', i + 1);
            i = close == std::string_view::npos ? expression.size() : close + 1;
            continue;
        }
        if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        std::string path;
        while (i < expression.size()) {
            const char d = expression[i];
            if (is_name_char(d)) {
                path.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(d))));
                ++i;
            } else if (d == '.' && i + 1 < expression.size() && (is_name_char(expression[i + 1]) || expression[i + 1] == '*')) {
                path.push_back('.');
                ++i;
            } else if (d == '*') {
                path.push_back('*');
                ++i;
            } else if (d == '[') {
                const std::size_t close = expression.find(']', i);
                if (close == std::string_view::npos) break;
                std::string_view index = expression.substr(i + 1, close - i - 1);
                path.push_back('.');
                if (index.size() >= 2 && index.front() == '\'' && index.back() == '\'') {
                    for (const char k : index.substr(1, index.size() - 2))
                        path.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(k))));
                } else {
                    path.push_back('*');
                }
                i = close + 1;
            } else {
                break;
            }
        }
        // Function calls (contains, format, toJSON) are not paths.
        if (i < expression.size() && expression[i] == '(') continue;
        const std::vector<std::string_view> reference = segments(path);
        if (path.find('.') == std::string::npos && path != "github" && path != "inputs") continue;
        for (const std::string_view row : kOutsiderContexts)
            if (reads(reference, row)) return std::string(expression.substr(start, i - start));
    }
    return {};
}

bool is_input_context(std::string_view context) noexcept {
    auto starts = [context](std::string_view prefix) {
        if (context.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(context[i])) != prefix[i]) return false;
        return true;
    };
    return starts("inputs") || starts("github.event.inputs");
}

MappedText replace_expressions(const MappedText& script, std::vector<ContextUse>* uses) {
    const std::string& text = script.text();
    MappedText out;
    std::size_t done = 0;
    std::size_t at = 0;
    while ((at = text.find("${{", at)) != std::string::npos) {
        const std::size_t close = text.find("}}", at + 3);
        if (close == std::string::npos) break;
        const std::size_t end = close + 2;
        out.append_from(script, done, at);
        const std::string_view expression = std::string_view(text).substr(at, end - at);
        const SourcePosition where = script.position_of(at);
        if (uses) {
            std::string context = outsider_context_of(expression.substr(3, expression.size() - 5));
            if (!context.empty()) uses->push_back({std::string(expression), std::move(context), where});
        }
        out.append_opaque(expression, where);
        done = at = end;
    }
    out.append_from(script, done, text.size());
    return out;
}

}  // namespace quorvane::scan
