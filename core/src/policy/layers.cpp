// The two layers of policy rules: the user's file, trusted, and the
// project's, which comes with the repository and can only tighten unless the
// user trusts the project.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "policy/policy_detail.hpp"
#include "quorvane/policy.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The same with symbolic links resolved as far as the path exists.
fs::path resolved_form(const fs::path& lexical) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(lexical, error);
    // On an error, such as a directory that can't be searched, the comparison goes on with the
    // unresolved path.
    return error ? lexical : path;
}

// The reason the rules files give a rule written without one; the user's
// rules are no project's.
constexpr std::string_view kUnreasoned[] = {"Allowed by project rules", "Asked by project rules",
                                            "Blocked by project rules"};

// Works for any rule type with a pattern and a reason, so the block, ask and allow lists share it;
// action and layer come from the caller.
template <typename Rule>
void append_rules(std::vector<PolicyRule>& out, RuleAction action, RuleLayer layer, const std::vector<Rule>& rules) {
    for (const Rule& rule : rules) {
        // The placeholder is recognised by its exact text, so these strings must stay equal to the
        // ones the rules carry.
        const bool unreasoned = std::find(std::begin(kUnreasoned), std::end(kUnreasoned), rule.reason) !=
                                std::end(kUnreasoned);
        out.push_back(PolicyRule{action, layer, rule.pattern,
                                 unreasoned && layer == RuleLayer::User ? std::string("no reason given") : rule.reason});
    }
}

}  // namespace

// Makes the path absolute and folds "." and ".." by text alone, without following symbolic links.
fs::path policy::lexical_form(std::string_view text) {
    std::error_code error;
    fs::path path = fs::absolute(fs::path(text), error);
    if (error) path = fs::path(text);
    path = path.lexically_normal();
    // A trailing slash leaves an empty last component, which would make "/src/app/" differ from
    // "/src/app". The root has no filename either and must stay as it is.
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
    return path;
}

// The entry as an absolute path: "~/" and "$HOME/" ("${HOME}/") under the
// home directory; nothing when it names no absolute directory.
std::optional<std::string> trusted_entry(std::string_view entry, std::optional<std::string_view> home) {
    for (const std::string_view prefix : {"~", "$HOME", "${HOME}"}) {
        if (!entry.starts_with(prefix)) continue;
        const std::string_view rest = entry.substr(prefix.size());
        // The prefix must be a whole component: "~/src" expands, while "~bob/src" goes on to the
        // check for a leading slash and gives nothing.
        if (!rest.empty() && rest.front() != '/') continue;
        if (!home || !home->starts_with('/')) return std::nullopt;
        return std::string(*home) + std::string(rest);
    }
    if (!entry.starts_with('/')) return std::nullopt;
    return std::string(entry);
}

bool project_is_trusted(std::span<const std::string> trusted_projects, std::string_view project_root,
                        std::optional<std::string_view> home) {
    if (project_root.empty() || trusted_projects.empty()) return false;
    const fs::path root = policy::lexical_form(project_root);
    // Both forms are kept so that a project reached through a symbolic link can match an entry
    // written with either the link or its target.
    const fs::path resolved_root = resolved_form(root);
    for (const std::string& written : trusted_projects) {
        const std::optional<std::string> absolute = trusted_entry(written, home);
        if (!absolute) continue;
        std::string_view entry = *absolute;
        const bool any_depth = entry.ends_with("/**");
        const bool children = !any_depth && entry.ends_with("/*");
        if (any_depth) entry.remove_suffix(3);
        else if (children) entry.remove_suffix(2);
        const fs::path directory = policy::lexical_form(entry.empty() ? "/" : entry);
        const auto covers = [&](const fs::path& candidate, const fs::path& trusted_directory) {
            if (any_depth) {
                // The directory itself or one below it, no dependency directory on the way.
                if (candidate == trusted_directory) return true;
                // For "/src", the candidate "/src/a/b" gives "a/b" and "/other" gives "../other";
                // a leading ".." therefore means outside. The result is empty when no relative
                // path can be formed.
                const fs::path relative = candidate.lexically_relative(trusted_directory);
                if (relative.empty() || *relative.begin() == "..") return false;
                return std::none_of(relative.begin(), relative.end(), [](const fs::path& part) {
                    return policy::is_dependency_directory(part.native());
                });
            }
            if (!children) return candidate == trusted_directory;
            // A project directly under the directory, never a dependency
            // directory itself.
            return candidate.has_parent_path() && candidate != candidate.root_path() &&
                   candidate.parent_path() == trusted_directory &&
                   !policy::is_dependency_directory(candidate.filename().native());
        };
        // Like is compared with like: the unresolved forms together, then the resolved ones.
        if (covers(root, directory) || covers(resolved_root, resolved_form(directory))) return true;
    }
    return false;
}

// A null layer adds nothing. Within each action the user's rules go in before the project's, so
// first_matching_rule reports the user's rule when both match.
PolicyRules combine_policy_layers(const ProjectRules* user, const ProjectRules* project,
                                  std::optional<std::string_view> project_root, std::optional<std::string_view> home) {
    PolicyRules policy;
    if (user != nullptr) append_rules(policy.rules, RuleAction::Block, RuleLayer::User, user->block);
    if (project != nullptr) append_rules(policy.rules, RuleAction::Block, RuleLayer::Project, project->block);
    if (user != nullptr) append_rules(policy.rules, RuleAction::Ask, RuleLayer::User, user->ask);
    if (project != nullptr) append_rules(policy.rules, RuleAction::Ask, RuleLayer::Project, project->ask);
    if (user != nullptr) append_rules(policy.rules, RuleAction::Allow, RuleLayer::User, user->allow);
    if (project != nullptr) {
        // Trust is read from the user's list alone; without a user's file or a known root the
        // project's allow rules do not count.
        const bool trusted =
            user != nullptr && project_root && project_is_trusted(user->trusted_projects, *project_root, home);
        if (trusted) append_rules(policy.rules, RuleAction::Allow, RuleLayer::Project, project->allow);
        else {
            // These are kept out of `rules`, where matching would find them, and counted apart.
            policy.untrusted_allows = project->allow.size();
            append_rules(policy.untrusted_allow_rules, RuleAction::Allow, RuleLayer::Project, project->allow);
        }
    }
    // Either layer can turn this on and neither can turn it off for the other: user true with
    // project false gives true.
    policy.project_writes_ask = (user != nullptr && user->project_writes_ask.value_or(false)) ||
                                (project != nullptr && project->project_writes_ask.value_or(false));
    // This setting loosens, so it is taken from the user's file alone.
    policy.unknown_passes = user != nullptr && user->unknown_passes.value_or(false);
    return policy;
}

}  // namespace quorvane
