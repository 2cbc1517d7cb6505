// The sensitive-path table. Row order decides between rows of equal
// severity (lookup_sensitivity).
#include <array>

#include "rules/rules.hpp"

namespace quorvane {
namespace {

using enum Sensitivity;

// Pairs path patterns with a severity and a short description, as constant data that needs no
// set-up at run time. Patterns are plain names, paths relative to no fixed root, absolute paths,
// or forms with a "*"; nothing here interprets them, the rows are only stored. A check run while
// compiling walks the rows before the accessor can hand them out as a read-only span. The array
// length is written by hand and has to follow the rows: a surplus row does not compile, and a
// missing one is left to that check.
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

// Guards the hand-written length: an array declared longer than its list gets value-initialized
// rows at the end, and their patterns are empty. With a length of 52 and 51 rows listed, the last
// row has an empty pattern, this returns false and the build stops. Duplicate patterns are not
// looked for.
constexpr bool patterns_present() {
    for (const PathRule& rule : kSensitivePaths) {
        if (rule.pattern.empty()) return false;
    }
    return true;
}
static_assert(patterns_present(), "every sensitive-path row needs a pattern");

}  // namespace

// The span carries the row count and points into static storage, so it and the text its rows refer
// to stay valid for the whole run.
std::span<const PathRule> sensitive_path_table() noexcept { return kSensitivePaths; }

}  // namespace quorvane
