// The sensitive-path table and the lookup that picks the most severe row
// matching a path. Row order decides between rows of equal severity.
#include <array>

#include "quorvane/context.hpp"
#include "quorvane/rules.hpp"

namespace quorvane {
namespace {

using enum Sensitivity;

constexpr std::array<PathRule, 51> kSensitivePaths{{
    {".env", Secrets, "Environment secrets"},
    {".env.*", Secrets, "Environment secrets variant"},
    {".ssh", Secrets, "SSH directory"},
    {".ssh/*", Secrets, "SSH keys and config"},
    {".aws/credentials", Secrets, "AWS credentials"},
    {".aws/config", Config, "AWS config"},
    {".gnupg/*", Secrets, "GPG keys"},
    {"credentials.json", Secrets, "Service credentials"},
    {"*.pem", Secrets, "TLS/SSH private key"},
    {"*.key", Secrets, "Private key file"},
    {"*.p12", Secrets, "PKCS12 certificate store"},
    {"*.pfx", Secrets, "PKCS12 certificate"},
    {".netrc", Secrets, "FTP/HTTP credentials"},
    {".npmrc", Secrets, "npm auth tokens"},
    {".pypirc", Secrets, "PyPI credentials"},
    {".docker/config.json", Secrets, "Docker registry credentials"},
    {".kube/config", Secrets, "Kubernetes credentials"},
    {".gcloud/*", Secrets, "GCloud credentials"},
    {"id_rsa", Secrets, "RSA private key"},
    {"id_ed25519", Secrets, "Ed25519 private key"},
    {"id_ecdsa", Secrets, "ECDSA private key"},
    {"*.secret", Secrets, "Secret file"},
    {"*.secrets", Secrets, "Secrets file"},
    {".htpasswd", Secrets, "HTTP Basic auth passwords"},
    {"token.json", Secrets, "OAuth token"},
    {"/etc/passwd", System, "User accounts"},
    {"/etc/shadow", System, "Password hashes"},
    {"/etc/sudoers", System, "Sudo configuration"},
    {"/etc/hosts", System, "Host resolution"},
    {"/etc/resolv.conf", System, "DNS configuration"},
    {"/etc/crontab", System, "System cron jobs"},
    {"/etc/ssh/*", System, "SSH server config"},
    {"/proc/*/environ", System, "Process environment"},
    {"/proc/self/environ", System, "Current process environment"},
    {".gitconfig", Config, "Git config"},
    {".git/config", Config, "Repo git config"},
    {".bashrc", Config, "Bash startup"},
    {".bash_profile", Config, "Bash login"},
    {".zshrc", Config, "Zsh startup"},
    {".zprofile", Config, "Zsh login"},
    {".profile", Config, "Shell profile"},
    {".vimrc", Config, "Vim config"},
    {".claude/*", Config, "Claude Code config"},
    {".cursor/*", Config, "Cursor config"},
    {".vscode/*", Config, "VS Code config"},
    {".config/*", Config, "XDG config"},
    {"Makefile", Config, "Build configuration"},
    {"Dockerfile", Config, "Container build"},
    {"docker-compose.yml", Config, "Container orchestration"},
    {".terraform/*", Secrets, "Terraform state (may contain secrets)"},
    {"terraform.tfstate", Secrets, "Terraform state file"},
}};

constexpr bool patterns_present() {
    for (const PathRule& rule : kSensitivePaths) {
        if (rule.pattern.empty()) return false;
    }
    return true;
}
static_assert(patterns_present(), "every sensitive-path row needs a pattern");

constexpr int severity(Sensitivity sensitivity) noexcept {
    switch (sensitivity) {
        case Normal: return 0;
        case Config: return 10;
        case System: return 20;
        case Secrets: return 25;
        case Protected: return 25;
    }
    return 0;
}

// Whether `text` can match a pattern at all, judged by its last byte: every
// way of matching a pattern that does not end in "*" or "?" (equality, a
// suffix after "/", a plain suffix, the last part of a "*" pattern) ends the
// text with the pattern's last byte. Most rows fail here without a full match.
bool last_byte_allows(std::string_view text, std::string_view pattern) noexcept {
    const char last = pattern.back();
    return last == '*' || last == '?' || (!text.empty() && text.back() == last);
}

bool rule_matches(const PathRule& rule, std::string_view path, std::string_view last_component) noexcept {
    const std::string_view pattern = rule.pattern;
    if (pattern.front() == '/') return last_byte_allows(path, pattern) && glob_match(path, pattern);
    if (pattern.find('/') != std::string_view::npos) {
        return last_byte_allows(path, pattern) && (path.ends_with(pattern) || glob_match(path, pattern));
    }
    return last_byte_allows(last_component, pattern) && glob_match(last_component, pattern);
}

}  // namespace

std::span<const PathRule> sensitive_path_table() noexcept { return kSensitivePaths; }

std::optional<SensitivityMatch> lookup_sensitivity(std::string_view path) noexcept {
    while (path.starts_with("./")) path.remove_prefix(2);
    const std::size_t slash = path.rfind('/');
    const std::string_view last_component = slash == std::string_view::npos ? path : path.substr(slash + 1);

    const PathRule* best = nullptr;
    for (const PathRule& rule : kSensitivePaths) {
        if (!rule_matches(rule, path, last_component)) continue;
        if (best == nullptr || severity(rule.sensitivity) > severity(best->sensitivity)) best = &rule;
    }
    if (best == nullptr) return std::nullopt;
    return SensitivityMatch{best->sensitivity, best->description};
}

}  // namespace quorvane
