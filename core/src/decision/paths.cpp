// Resolving paths: whether a path names a shell start-up or credential file,
// and whether a written path stays under the project root.
#include "context/context.hpp"
#include "decision/decider.hpp"

namespace quorvane::decision {

namespace {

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
    std::string forms[2];
    forms[0] = normalize_path(path);
    while (forms[0].starts_with("./")) forms[0].erase(0, 2);
    if (context_ != nullptr && !path.starts_with('~') && !path.starts_with('/'))
        forms[1] = resolve_path(path, *context_);
    for (const std::string& form : forms) {
        if (form.empty()) continue;
        for (const ProtectedFile& row : protected_file_table()) {
            const std::string_view p = row.path;
            const bool directory = p.ends_with('/');
            bool match;
            if (p.starts_with('/')) {
                match = form == p || (directory ? form.starts_with(p) : form == p);
            } else if (directory) {
                match = form.starts_with(p) || form.find("/" + std::string(p)) != std::string::npos;
            } else {
                match = form == p || form.ends_with("/" + std::string(p));
            }
            if (match) return row.kind;
        }
    }
    return std::nullopt;
}

// Whether a path written by the command stays under the project root.
bool Decider::inside_project(const Unquoted& path) const {
    if (path.dynamic || path.glob || path.text.empty()) return false;
    std::string p = path.text;
    if (p.starts_with('~')) {
        if (context_ == nullptr || !context_->home_dir || !(p == "~" || p.starts_with("~/"))) return false;
        p = *context_->home_dir + p.substr(1);
    }
    const std::optional<std::string>* root = nullptr;
    if (context_ != nullptr) root = context_->project_root ? &context_->project_root : &context_->cwd;
    if (root == nullptr || !*root) return !p.starts_with('/') && !has_dot_dot(p);
    const std::string resolved = p.starts_with('/') ? normalize_path(p) : resolve_path(p, *context_);
    if (has_dot_dot(resolved)) return false;
    const std::string base = normalize_path(**root);
    if (base == "/") return resolved.starts_with('/');
    return resolved == base || (resolved.size() > base.size() && resolved.starts_with(base) &&
                                resolved[base.size()] == '/');
}

}  // namespace quorvane::decision
